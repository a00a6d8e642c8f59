/*
 * Paints the card's rounded fill, its optional border and its focus ring from the Look on every
 * paint, and sizes itself from the layout that holds its children. Clicks count only when the card
 * is interactive.
 */
#include "ui/onboarding/OnboardingCard.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

// Multiplies the token's alpha by the opacity, so a translucent token colour gets fainter still.
QColor tokenColor(ColorToken token, qreal opacity)
{
    QColor colour = ThemeColors::current(token);
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

} // namespace

OnboardingCard::OnboardingCard(Look look, bool interactive, QWidget *parent)
    : QAbstractButton(parent)
    , m_look(look)
    , m_interactive(interactive)
{
    // A button's policy would keep the card as wide as its longest text wants.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    if (interactive) {
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
    } else {
        setFocusPolicy(Qt::NoFocus);
    }
}

QSize OnboardingCard::sizeHint() const
{
    // Without a layout, the card falls back to small fixed sizes.
    return layout() ? layout()->sizeHint() : QSize(40, 20);
}

QSize OnboardingCard::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QSize(20, 10);
}

void OnboardingCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel border on pixel centres, so it is drawn whole and not
    // cut at the widget's edge.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, m_look.radius, m_look.radius);
    painter.fillPath(path, tokenColor(m_look.fill, m_look.fillOpacity));
    if (m_look.border) {
        painter.setPen(QPen(tokenColor(*m_look.border, m_look.borderOpacity), 1));
        painter.drawPath(path);
    }
    if (hasFocus()) {
        painter.setPen(QPen(tokenColor(ColorToken::Accent, 0.6), 1, Qt::DotLine));
        QPainterPath ring;
        // The dotted accent ring sits 2 pixels inside the shape, with a radius reduced by one to
        // follow the corners.
        ring.addRoundedRect(shape.adjusted(2, 2, -2, -2), m_look.radius - 1, m_look.radius - 1);
        painter.drawPath(ring);
    }
}

bool OnboardingCard::hitButton(const QPoint &position) const
{
    // For a plain card this is always false, so a press never activates it and it never emits
    // clicked.
    return m_interactive && QAbstractButton::hitButton(position);
}
