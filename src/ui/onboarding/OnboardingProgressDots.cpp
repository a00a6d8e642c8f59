/*
 * Paints a row of equal dots whose size follows from the count, lighting each dot up to the
 * progress index; both colours are read from the theme at every paint.
 */
#include "ui/onboarding/OnboardingProgressDots.h"

#include "ui/common/ThemeColors.h"

#include <QPainter>

OnboardingProgressDots::OnboardingProgressDots(int count, QWidget *parent)
    : QWidget(parent)
    , m_count(count)
{
    // Fixed size: for example, five dots give 5*8 + 4*8 = 72 by 8 pixels.
    setFixedSize(sizeHint());
}

void OnboardingProgressDots::setProgressIndex(int index)
{
    // An unchanged index skips the repaint.
    if (index == m_index)
        return;
    m_index = index;
    update();
}

QSize OnboardingProgressDots::sizeHint() const
{
    // max(0, …) keeps zero dots at width zero instead of a negative spacing.
    return {m_count * kDot + std::max(0, m_count - 1) * kSpacing, kDot};
}

void OnboardingProgressDots::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor off = ThemeColors::current(ColorToken::SecondaryText);
    // The unlit colour keeps 30 % of the secondary text's own alpha.
    off.setAlphaF(off.alphaF() * 0.3);
    const QColor on = ThemeColors::current(ColorToken::Accent);
    for (int i = 0; i < m_count; ++i) {
        painter.setBrush(isLit(i) ? on : off);
        painter.drawEllipse(QRectF(i * (kDot + kSpacing), 0, kDot, kDot));
    }
}
