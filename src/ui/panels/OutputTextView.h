#pragma once

#include <QPlainTextEdit>

// A run's captured output: the whole text, never shortened, read-only and selectable, in a
// monospaced font (red at 90 % for an error block), on a lightly tinted rounded box. It is as
// tall as its text up to a maximum and scrolls inside beyond it.
class OutputTextView : public QPlainTextEdit
{
    Q_OBJECT

public:
    OutputTextView(const QString &text, bool isError, int fontPixels, int padding, int radius,
        QWidget *parent = nullptr);

    // Without the tinted box: only the text (the file preview's look).
    void setBoxed(bool boxed);

    void setMaximumContentHeight(int height);

    void restyle();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fitHeight();

    bool m_isError;
    bool m_boxed = true;
    int m_radius;
    int m_maxHeight = 120;
};
