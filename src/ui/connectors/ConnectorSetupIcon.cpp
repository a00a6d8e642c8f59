/*
 * Draws a connector icon whose symbol takes a theme token colour. A system symbol that the Icons
 * set knows is painted here, centred at 85% of the width. Anything else falls back to the base
 * view. The tone is written into the palette's WindowText at construction and again on each
 * palette change, so a theme switch recolours the icon.
 */
#include "ui/connectors/ConnectorSetupIcon.h"

#include "ui/common/Icons.h"

#include <QEvent>
#include <QPainter>

ConnectorSetupIcon::ConnectorSetupIcon(
    ConnectorIconResource resource, int size, ColorToken tone, QWidget *parent)
    : ConnectorIconView(std::move(resource), size, parent)
    , m_tone(tone)
{
    applyTone();
}

void ConnectorSetupIcon::changeEvent(QEvent *event)
{
    ConnectorIconView::changeEvent(event);
    if (ThemeColors::isPaletteChange(event))
        applyTone();
}

void ConnectorSetupIcon::applyTone()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, ThemeColors::current(m_tone));
    setPalette(palette);
}

void ConnectorSetupIcon::paintEvent(QPaintEvent *event)
{
    if (resource().kind != ConnectorIconResource::Kind::system || !Icons::contains(resource().name)) {
        ConnectorIconView::paintEvent(event);
        return;
    }
    // The side comes from the width alone and is centred on both axes: a 32-pixel-wide icon gets
    // side qRound(27.2) = 27 and offset (32 - 27) / 2 = 2.
    const int side = qRound(width() * 0.85);
    QPainter painter(this);
    Icons::icon(resource().name, m_tone)
        .paint(&painter, QRect((width() - side) / 2, (height() - side) / 2, side, side));
}
