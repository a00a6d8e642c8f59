/*
 * Shows one file as a clickable card, with a symbol icon on the left and the file name above its
 * size text on the right. The card's background is painted as a rounded, tinted rectangle. A
 * left-button release that ends inside the card emits clicked.
 */
#include "ui/chat/FileCardView.h"

#include "ui/chat/ChatStyle.h"
#include "ui/common/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

FileCardView::FileCardView(const QString &symbol, int symbolSize, ColorToken symbolColor,
    const QString &fileName, const QString &sizeText, ColorToken tint, QWidget *parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_tint(tint)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    auto *icon = new QLabel(this);
    icon->setPixmap(Icons::icon(symbol, symbolColor).pixmap(QSize(symbolSize, symbolSize)));
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = new QLabel(this);
    // Plain text, so a name containing markup characters is shown exactly as written.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(ChatStyle::font(12, QFont::Medium));
    // One line: a long name is cut at its end when drawn.
    m_name->setText(fileName);
    m_name->setMinimumWidth(40);
    // The Ignored horizontal policy lets the name shrink below its text width, down to the 40 px
    // minimum, so a long name does not widen the card.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ChatStyle::setTextColor(m_name, ChatStyle::color(ColorToken::Text));
    m_size = new QLabel(sizeText, this);
    m_size->setFont(ChatStyle::font(10));
    ChatStyle::setTextColor(m_size, ChatStyle::color(ColorToken::SecondaryText));
    texts->addWidget(m_name);
    texts->addWidget(m_size);
    row->addLayout(texts, 1);
}

void FileCardView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    // The background is a rounded rectangle with 8 px corners covering the whole widget, filled
    // with ChatStyle::color(m_tint, 0.08).
    painter.fillPath(shape, ChatStyle::color(m_tint, 0.08));
}

void FileCardView::mouseReleaseEvent(QMouseEvent *event)
{
    // A click counts only when the left button is released inside the card, so pressing and then
    // dragging off the card emits nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QWidget::mouseReleaseEvent(event);
}
