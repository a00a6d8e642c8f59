#pragma once

#include <QLabel>

// A one-line plain-text label that shows as much of its text as its width allows and cuts the
// rest with "…" (at the end or in the middle); line breaks show as spaces, and a cut text has
// the whole text as its help text. It asks for the whole text's width but takes any narrower
// one; a caller that wants it to take only what a row leaves gives it an ignored horizontal
// size policy.
class ElidedLabel : public QLabel
{

public:
    explicit ElidedLabel(
        const QString &text, Qt::TextElideMode mode = Qt::ElideRight, QWidget *parent = nullptr);
    ElidedLabel(const QString &text, QWidget *parent)
        : ElidedLabel(text, Qt::ElideRight, parent)
    {
    }

    // text() is what is shown at the current width.
    void setFullText(const QString &text);
    const QString &fullText() const { return m_fullText; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    QString m_fullText;
    Qt::TextElideMode m_mode;
};
