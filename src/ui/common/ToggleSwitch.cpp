#include "ui/common/ToggleSwitch.h"

#include "ui/common/ThemeColors.h"

#include <QPainter>

// Paints a checkable button as a capsule track with a white knob on the right when checked and on
// the left when not. Clicking and keyboard toggling come from the button base class. The size is
// fixed at the 30 by 18 hint.
ToggleSwitch::ToggleSwitch(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
}

QSize ToggleSwitch::sizeHint() const
{
    return {30, 18};
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps antialiased edges inside the widget.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill
        = isChecked() ? ThemeColors::current(ColorToken::Accent) : ThemeColors::current(ColorToken::Gray);
    // Off uses gray at 45 % alpha. Disabled then halves whatever alpha there is, so off and
    // disabled gives 0.225.
    if (!isChecked())
        fill.setAlphaF(0.45);
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);

    // The knob sits 2 pixels inside the track; a track height of 17 gives a 13-pixel knob.
    const qreal diameter = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - diameter : track.left() + 2;
    painter.setBrush(QColor(Qt::white));
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.drawEllipse(QRectF(x, track.top() + 2, diameter, diameter));
    // The focus ring is the accent outline drawn over the track's edge.
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ThemeColors::current(ColorToken::Accent), 1.5));
        painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    }
}
