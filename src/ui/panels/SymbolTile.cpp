/*
 * Paints a fixed square tile: a rounded rectangle in the tint at 12 % with the symbol in the full
 * tint centred on it. Mouse events pass through to the widget beneath, and setSymbol only stores
 * and repaints.
 */
#include "ui/panels/SymbolTile.h"

#include "ui/chat/ChatStyle.h"
#include "ui/common/Icons.h"

#include <QPainter>

SymbolTile::SymbolTile(
    const QString &symbol, ColorToken tint, int side, int radius, int symbolSize, QWidget *parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_tint(tint)
    , m_radius(radius)
    , m_symbolSize(symbolSize)
{
    setObjectName(QStringLiteral("symbolTile"));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolTile::setSymbol(const QString &symbol, ColorToken tint)
{
    m_symbol = symbol;
    m_tint = tint;
    update();
}

void SymbolTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ChatStyle::color(m_tint, 0.12));
    painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    // The pixmap is rendered at the device pixel ratio; with side 28 and symbol 12 it lands at (8,
    // 8).
    const QPixmap mark = Icons::pixmap(m_symbol, ChatStyle::color(m_tint), m_symbolSize, devicePixelRatioF());
    painter.drawPixmap(
        QRect((width() - m_symbolSize) / 2, (height() - m_symbolSize) / 2, m_symbolSize, m_symbolSize), mark);
}
