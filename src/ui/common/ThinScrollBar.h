#pragma once

#include <QScrollBar>

// A slim vertical scroll bar for long scrolling content: no groove or arrows, only a rounded
// handle in the text colour, fainter at rest and stronger under the pointer or while dragged.
// Clicks and drags work as on the style's own bar, whose handle it draws in the same place.
class ThinScrollBar : public QScrollBar
{
    Q_OBJECT

public:
    static constexpr int kWidth = 10;

    explicit ThinScrollBar(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hovered = false;
};
