#pragma once

#include <QLabel>

// A one-line plain-text label that shows as much of its text as its width allows and ends a
// cut text with "…"; the whole text is its help text then. It asks for no width of its own, so
// a layout gives it what is left.
class ElidedLabel : public QLabel
{

public:
    explicit ElidedLabel(const QString &text, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    const QString &fullText() const { return m_fullText; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    QString m_fullText;
};
