#pragma once

#include "model/Agent.h"
#include "ui/common/PopoverHost.h"
#include "ui/onboarding/OnboardingCard.h"

#include <QPointer>

class ClampedLabel;

// One agent on the onboarding's done screen: avatar, name, persona name, the traits' summary
// and a chevron on a rounded row that takes a click anywhere. A click opens the agent's profile
// card in a popover under the row; `showPopover` is true while it is open.
class DoneAgentRow : public OnboardingCard
{
    Q_OBJECT

public:
    static constexpr int kAvatarSize = 36;

    explicit DoneAgentRow(Agent agent, QWidget *parent = nullptr);

    const Agent &agent() const { return m_agent; }
    bool showPopover() const { return m_popover != nullptr; }
    PopoverHost *popover() const { return m_popover; }
    // Null when the agent has no trait set.
    ClampedLabel *summaryLabel() const { return m_summary; }

    void openPopover();

Q_SIGNALS:
    void showPopoverChanged();

private:
    Agent m_agent;
    ClampedLabel *m_summary = nullptr;
    QPointer<PopoverHost> m_popover;
};
