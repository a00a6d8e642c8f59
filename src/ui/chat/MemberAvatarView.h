#pragma once

#include "model/Agent.h"
#include "ui/common/ThemeColors.h"

#include <QWidget>

class AvatarView;
class QLabel;

// One member in the chat header's strip: a 24 px avatar, dimmed while the member is muted or
// on vacation, with a status badge over its lower right corner and the member's state as help
// text. The context menu is the strip's business (customContextMenuRequested).
class MemberAvatarView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kAvatarSize = 24;
    static constexpr qreal kDimmedOpacity = 0.4;

    struct Badge
    {
        QString symbol; // empty: no badge
        ColorToken color = ColorToken::Text;
    };

    explicit MemberAvatarView(Agent member, QWidget *parent = nullptr);

    const Agent &member() const { return m_member; }
    qreal avatarOpacity() const { return m_opacity; }
    const Badge &badge() const { return m_badge; }
    AvatarView *avatarView() const { return m_avatar; }

    // Vacation before mute before facilitator; at most one badge.
    static Badge badgeFor(const Agent &member);
    // The name with " (Facilitator)", " (Muted)" and " (休暇中)" as they apply, in that order.
    static QString helpText(const Agent &member);

private:
    Agent m_member;
    Badge m_badge;
    qreal m_opacity = 1.0;
    AvatarView *m_avatar = nullptr;
    QLabel *m_badgeLabel = nullptr;
};
