/*
 * Paints one line of text, eliding it to the current width at each paint instead of storing the
 * cut text, so a resize needs only a repaint. setText refreshes the tool tip, the size hint and
 * the painting. Newlines count as spaces for both sizing and drawing.
 */
#include "ui/common/ElidedLine.h"

#include "ui/common/TextMetrics.h"

#include <QEvent>
#include <QPainter>

ElidedLine::ElidedLine(const QString &text, Qt::TextElideMode mode, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_mode(mode)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setToolTip(text);
}

void ElidedLine::setText(const QString &text)
{
    // Setting the same text returns early, so no relayout or repaint is requested.
    if (m_text == text)
        return;
    m_text = text;
    setToolTip(text);
    updateGeometry();
    update();
}

namespace {

QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace

QString ElidedLine::shownText() const
{
    // The text is elided against the full widget width, with no margins.
    return fontMetrics().elidedText(oneLine(m_text), m_mode, width());
}

QSize ElidedLine::sizeHint() const
{
    // Rounded up: a width a fraction short of the text's advance elided a short name ("extra"
    // as "ext…") with room to spare.
    return {TextMetrics::advance(oneLine(m_text), font()), fontMetrics().height()};
}

QSize ElidedLine::minimumSizeHint() const
{
    // A minimum width of 0 lets a layout narrow it to nothing.
    return {0, fontMetrics().height()};
}

void ElidedLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

void ElidedLine::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}
