#pragma once

#include <QWidget>

// The look the workspace panel's rows share: while the pointer is over the row, and only then,
// a rounded rectangle (radius 8) in the primary text colour at 4 % lies behind it. The whole
// rectangle takes the pointer, clicks and secondary clicks.
class HoverRow : public QWidget
{
    Q_OBJECT

public:
    explicit HoverRow(QWidget *parent = nullptr);

    bool isHovering() const { return m_hovering; }

Q_SIGNALS:
    void hoveringChanged(bool hovering);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setHovering(bool hovering);

    bool m_hovering = false;
};
