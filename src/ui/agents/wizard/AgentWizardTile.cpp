/*
 * Draws the tile's face as a rounded rectangle from its Look, and sizes the tile by its layout.
 * setLook repaints only when some field of the look changes. A dotted accent ring drawn inside the
 * border marks keyboard focus.
 */
#include "ui/agents/wizard/AgentWizardTile.h"

#include "ui/sessions/WizardLook.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>

AgentWizardTile::AgentWizardTile(QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void AgentWizardTile::setLook(const Look &look)
{
    // An equal look returns early, so a caller may set the same look on every refresh without
    // causing a repaint.
    if (m_look == look)
        return;
    m_look = look;
    update();
}

QSize AgentWizardTile::sizeHint() const
{
    // With a layout the tile takes its children's size; without one it falls back to 40×20.
    return layout() ? layout()->sizeHint() : QSize(40, 20);
}

QSize AgentWizardTile::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QSize(20, 10);
}

void AgentWizardTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The path is inset by half the pen width so that the stroke, which is centred on the path,
    // stays inside the widget; with width 1 the inset is 0.5.
    const qreal inset = m_look.borderWidth / 2;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_look.radius, m_look.radius);
    painter.fillPath(path, m_look.fill);
    if (m_look.borderWidth > 0) {
        painter.setPen(QPen(m_look.border, m_look.borderWidth));
        painter.drawPath(path);
    }
    if (hasFocus()) {
        painter.setPen(QPen(WizardLook::color(ColorToken::Accent, 0.6), 1, Qt::DotLine));
        QPainterPath ring;
        // The ring sits 1.5 px inside the border. With borderWidth 1 and radius 10 it is inset 2.5
        // px with radius 9.
        const qreal in = m_look.borderWidth + 1.5;
        ring.addRoundedRect(QRectF(rect()).adjusted(in, in, -in, -in), m_look.radius - 1, m_look.radius - 1);
        painter.drawPath(ring);
    }
}
