#include "ui/common/SymbolView.h"

#include "ui/common/Icons.h"

#include <QLinearGradient>
#include <QPainter>

SymbolView::SymbolView(QString name, int side, ColorToken token, QWidget *parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_side(side)
    , m_token(token)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolView::setToken(ColorToken token)
{
    m_token = token;
    m_gradientEnd.reset();
    update();
}

void SymbolView::setGradient(ColorToken from, ColorToken to)
{
    m_token = from;
    m_gradientEnd = to;
    update();
}

void SymbolView::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    const QColor start = ThemeColors::current(m_token);
    QPixmap picture = Icons::pixmap(m_name, start, m_side, ratio);
    if (m_gradientEnd) {
        // The drawing's own alpha keeps its shape; the gradient takes the colour.
        QPainter tint(&picture);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QLinearGradient gradient(QPointF(0, 0), QPointF(m_side, m_side));
        gradient.setColorAt(0, start);
        gradient.setColorAt(1, ThemeColors::current(*m_gradientEnd));
        tint.fillRect(QRectF(0, 0, m_side, m_side), gradient);
    }
    QPainter painter(this);
    painter.drawPixmap(QRect(0, 0, m_side, m_side), picture);
}
