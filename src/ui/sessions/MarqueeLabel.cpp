#include "ui/sessions/MarqueeLabel.h"

#include "ui/sessions/WizardLook.h"

#include <QPainter>
#include <QTextLayout>
#include <QVariantAnimation>
#include <QtMath>

#include <algorithm>

MarqueeLabel::MarqueeLabel(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(ThemeColors::current(ColorToken::SecondaryText))
{
    setObjectName(QStringLiteral("marquee"));
    setFont(WizardLook::font(font(), 11));
    // As tall as the text's own line: glyphs from a fallback font (Japanese) can be taller
    // than the primary font's.
    QTextLayout line(m_text, font());
    line.beginLayout();
    const QTextLine first = line.createLine();
    const int needed = first.isValid() ? qCeil(first.height()) : 0;
    line.endLayout();
    setFixedHeight(std::max(kHeight, needed));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setToolTip(text);
    m_animation = new QVariantAnimation(this);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_offset = value.toReal();
        update();
    });
}

void MarqueeLabel::setTextColor(const QColor &colour)
{
    m_color = colour;
    update();
}

int MarqueeLabel::textWidth() const
{
    return fontMetrics().horizontalAdvance(m_text);
}

void MarqueeLabel::setHovering(bool hovering)
{
    m_hovering = hovering;
    if (hovering && overflows()) {
        const int distance = textWidth() - containerWidth();
        m_animation->stop();
        m_offset = 0;
        update();
        animateTo(-distance, distance * 1000 / kPixelsPerSecond, kStartDelayMs, QEasingCurve::Linear);
    } else {
        animateTo(0, kReturnMs, 0, QEasingCurve::OutCubic);
    }
}

void MarqueeLabel::animateTo(qreal target, int durationMs, int delayMs, QEasingCurve::Type curve)
{
    m_animation->stop();
    if (qFuzzyCompare(m_offset + 1, target + 1) || durationMs <= 0) {
        m_offset = target;
        update();
        return;
    }
    // The delay is part of the run: the offset holds its start value for that share of it.
    const int total = durationMs + delayMs;
    const qreal held = qreal(delayMs) / total;
    m_animation->setDuration(total);
    m_animation->setKeyValues({});
    m_animation->setStartValue(m_offset);
    m_animation->setKeyValueAt(held, m_offset);
    m_animation->setEndValue(target);
    m_animation->setEasingCurve(curve);
    m_animation->start();
}

QSize MarqueeLabel::sizeHint() const
{
    return {textWidth(), kHeight};
}

QSize MarqueeLabel::minimumSizeHint() const
{
    return {0, kHeight};
}

bool MarqueeLabel::isScrolling() const
{
    // Moved off its start: the whole text slides; at the start (also while the scroll waits
    // for its delay) the cut text with its "…" shows.
    return m_offset < 0;
}

QString MarqueeLabel::shownText() const
{
    return isScrolling() ? m_text : fontMetrics().elidedText(m_text, Qt::ElideRight, width());
}

void MarqueeLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setClipRect(rect());
    painter.setPen(m_color);
    painter.setFont(font());
    const qreal shift = isScrolling() ? m_offset : 0;
    const QString shown = shownText();
    painter.drawText(QRectF(shift, 0, std::max(width(), textWidth()) + 1, height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}
