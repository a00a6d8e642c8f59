/*
 * Draws one icon pixmap, centred in a widget fixed to the symbol's side. The pixmap is fetched
 * from Icons at each paint in the current scheme's token colour. setGradient switches the fill to
 * a diagonal two-token gradient, and setSymbol clears it again.
 */
#include "ui/common/SymbolView.h"

#include "ui/common/Icons.h"

#include <QLinearGradient>
#include <QPainter>

SymbolView::SymbolView(QString name, int side, ColorToken tone, QWidget *parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_side(side)
    , m_tone(tone)
{
    setFixedSize(side, side);
}

void SymbolView::setSymbol(const QString &name, ColorToken tone)
{
    // This returns early only when nothing would change; the same name and tone after setGradient
    // still pass, to clear the gradient.
    if (name == m_name && tone == m_tone && !m_gradientEnd)
        return;
    m_name = name;
    m_tone = tone;
    m_gradientEnd.reset();
    update();
}

void SymbolView::setSide(int side)
{
    m_side = side;
    // The widget's size follows the side, so layouts see the new size.
    setFixedSize(side, side);
    update();
}

void SymbolView::setGradient(ColorToken from, ColorToken to)
{
    // The gradient's start replaces the tone, so a later setSymbol compares against it.
    m_tone = from;
    m_gradientEnd = to;
    update();
}

void SymbolView::paintEvent(QPaintEvent *)
{
    if (m_name.isEmpty())
        return;
    const QColor start = ThemeColors::current(m_tone);
    QPixmap picture = Icons::pixmap(m_name, start, m_side, devicePixelRatioF());
    if (m_gradientEnd) {
        // The drawing's own alpha keeps its shape; the gradient takes the colour.
        QPainter tint(&picture);
        // SourceIn keeps the icon's alpha and takes the colour from the fill, so only the drawn
        // shape gets the gradient.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QLinearGradient gradient(QPointF(0, 0), QPointF(m_side, m_side));
        gradient.setColorAt(0, start);
        gradient.setColorAt(1, ThemeColors::current(*m_gradientEnd));
        tint.fillRect(QRectF(0, 0, m_side, m_side), gradient);
    }
    QPainter painter(this);
    // The offset is zero while the widget keeps its fixed size and nonzero only if it is resized.
    painter.drawPixmap(QRect((width() - m_side) / 2, (height() - m_side) / 2, m_side, m_side), picture);
}
