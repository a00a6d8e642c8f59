/*
 * Paints a row of avatars, each on a window-coloured disc that shows as a ring around it. Each
 * disc is offset by its width less kOverlap, so later avatars cover the edges of earlier ones. The
 * widget's size is fixed from sizeHint when it is constructed.
 */
#include "ui/onboarding/OnboardingAvatarStack.h"

#include "ui/agents/AvatarView.h"
#include "ui/common/ThemeColors.h"

#include <QPainter>

OnboardingAvatarStack::OnboardingAvatarStack(QList<AgentAvatar> avatars, int size, QWidget *parent)
    : QWidget(parent)
    , m_avatars(std::move(avatars))
    , m_size(size)
{
    setFixedSize(sizeHint());
}

QSize OnboardingAvatarStack::sizeHint() const
{
    const int outer = m_size + 2 * kRing;
    const qsizetype count = m_avatars.size();
    // The width is count discs minus count - 1 overlaps: three 32-pixel avatars give an outer size
    // of 36 and a width of 3 * 36 - 2 * 6 = 96. No avatars give a width of 0.
    const int width = count == 0 ? 0 : int(count * outer - (count - 1) * kOverlap);
    return {width, outer};
}

void OnboardingAvatarStack::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int outer = m_size + 2 * kRing;
    const QColor ring = ThemeColors::current(ColorToken::Window);
    for (qsizetype i = 0; i < m_avatars.size(); ++i) {
        const QRectF circle(i * (outer - kOverlap), 0, outer, outer);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ring);
        painter.drawEllipse(circle);
        // The avatar is inset by kRing, so that much of the disc stays visible around it as the
        // ring.
        AvatarView::paint(painter, circle.adjusted(kRing, kRing, -kRing, -kRing), m_avatars.at(i));
    }
}
