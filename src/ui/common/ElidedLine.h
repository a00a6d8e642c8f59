#pragma once

#include <QWidget>

// One line of plain text, cut with an ellipsis (at the end or in the middle) to the width it is
// given; it asks for the whole text's width but accepts any narrower one. The colour is the
// palette's WindowText.
class ElidedLine : public QWidget
{
    Q_OBJECT

public:
    explicit ElidedLine(
        const QString &text, Qt::TextElideMode mode = Qt::ElideRight, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    // The text as drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_text;
    Qt::TextElideMode m_mode;
};
