#include "ui/common/SymbolView.h"

#include "ui/common/Icons.h"

#include <QPainter>

SymbolView::SymbolView(const QString &name, int side, ColorToken tone, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_side(side)
    , m_tone(tone)
{
    setFixedSize(side, side);
    if (!name.isEmpty())
        m_icon = Icons::icon(name, tone);
}

void SymbolView::setSymbol(const QString &name, ColorToken tone)
{
    if (name == m_name && tone == m_tone)
        return;
    m_name = name;
    m_tone = tone;
    m_icon = name.isEmpty() ? QIcon() : Icons::icon(name, tone);
    update();
}

void SymbolView::setSide(int side)
{
    m_side = side;
    setFixedSize(side, side);
    update();
}

void SymbolView::paintEvent(QPaintEvent *)
{
    if (m_name.isEmpty())
        return;
    QPainter painter(this);
    const QRect square((width() - m_side) / 2, (height() - m_side) / 2, m_side, m_side);
    m_icon.paint(&painter, square);
}
