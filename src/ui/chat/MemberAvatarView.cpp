/*
 * Shows one session member as an avatar with an optional status badge. The constructor sizes the
 * widget, dims the avatar with an opacity effect when the member is muted or on vacation, places
 * the badge icon chosen by badgeFor over the lower right corner, and sets the tooltip from
 * helpText. Right-clicks only emit customContextMenuRequested for the owner to handle.
 */
#include "ui/chat/MemberAvatarView.h"

#include "ui/agents/AvatarView.h"
#include "ui/chat/ChatStyle.h"
#include "ui/common/Icons.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>

namespace {

constexpr int kBadgeSize = 10; // an 8 px symbol
constexpr int kBadgeShift = 2;

} // namespace

MemberAvatarView::MemberAvatarView(Agent member, QWidget *parent)
    : QWidget(parent)
    , m_member(std::move(member))
    , m_badge(badgeFor(m_member))
{
    setObjectName(QStringLiteral("memberAvatar"));
    // The badge reaches past the avatar's corner by its shift.
    setFixedSize(kAvatarSize + kBadgeShift, kAvatarSize + kBadgeShift);
    m_avatar = new AvatarView(m_member.avatar, kAvatarSize, this);
    m_avatar->setGeometry(0, 0, kAvatarSize, kAvatarSize);
    if (m_member.isMuted || m_member.isOnVacation) {
        m_opacity = kDimmedOpacity;
        auto *effect = new QGraphicsOpacityEffect(m_avatar);
        effect->setOpacity(m_opacity);
        m_avatar->setGraphicsEffect(effect);
    }
    if (!m_badge.symbol.isEmpty()) {
        m_badgeLabel = new QLabel(this);
        m_badgeLabel->setPixmap(
            Icons::icon(m_badge.symbol, m_badge.color).pixmap(QSize(kBadgeSize, kBadgeSize)));
        // The badge sits at 24 - 10 + 2 = 16 on both axes, so its far edges reach 26, the widget's
        // edge.
        m_badgeLabel->setGeometry(kAvatarSize - kBadgeSize + kBadgeShift,
            kAvatarSize - kBadgeSize + kBadgeShift, kBadgeSize, kBadgeSize);
        // Raising the badge keeps it drawn above the avatar.
        m_badgeLabel->raise();
    }
    setToolTip(helpText(m_member));
    setContextMenuPolicy(Qt::CustomContextMenu);
}

MemberAvatarView::Badge MemberAvatarView::badgeFor(const Agent &member)
{
    // Because of this order, a muted member on vacation shows only the vacation badge, while the
    // tooltip still lists both states.
    if (member.isOnVacation)
        return {QStringLiteral("moon.zzz.fill"), ColorToken::Purple};
    if (member.isMuted)
        return {QStringLiteral("speaker.slash.fill"), ColorToken::Red};
    if (member.isFacilitator)
        return {QStringLiteral("crown.fill"), ColorToken::Orange};
    return {};
}

QString MemberAvatarView::helpText(const Agent &member)
{
    QString text = member.name;
    if (member.isFacilitator)
        text += tr(" (Facilitator)");
    if (member.isMuted)
        text += tr(" (Muted)");
    if (member.isOnVacation)
        text += tr(" (休暇中)");
    return text;
}
