#pragma once

#include "model/Agent.h"

#include <QList>
#include <QWidget>

class AvatarView;
class CapsuleLabel;
class QLabel;

// The read-only card of one agent that a popover shows: avatar, name, connector chip in the
// connector's colour with the model, the persona's name, the self-introduction (else the
// persona text), the set traits as chips in their fixed order and the web-search badge. Parts
// without content are left out. At most 280 px wide; texts wrap and are never cut short.
class AgentProfilePopover : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 280;
    static constexpr int kAvatarSize = 64;

    explicit AgentProfilePopover(Agent agent, QWidget *parent = nullptr);

    const Agent &agent() const { return m_agent; }

    AvatarView *avatarView() const { return m_avatar; }
    QLabel *nameLabel() const { return m_name; }
    CapsuleLabel *connectorChip() const { return m_connector; }
    // Null where the part is not shown.
    QLabel *modelLabel() const { return m_model; }
    CapsuleLabel *personaChip() const { return m_persona; }
    QLabel *descriptionLabel() const { return m_description; }
    CapsuleLabel *webSearchBadge() const { return m_webSearch; }
    const QList<CapsuleLabel *> &traitChips() const { return m_traits; }

private:
    Agent m_agent;
    AvatarView *m_avatar = nullptr;
    QLabel *m_name = nullptr;
    CapsuleLabel *m_connector = nullptr;
    QLabel *m_model = nullptr;
    CapsuleLabel *m_persona = nullptr;
    QLabel *m_description = nullptr;
    CapsuleLabel *m_webSearch = nullptr;
    QList<CapsuleLabel *> m_traits;
};
