/*
 * Builds a clickable onboarding row for one agent and opens the agent's profile in a popover on
 * click. The constructor lays out the avatar, the names, an optional one-line trait summary and a
 * chevron, then routes the card's clicked signal to openPopover. openPopover keeps at most one
 * PopoverHost, held in a QPointer. It emits showPopoverChanged when the popover opens and again
 * when that popover closes.
 */
#include "ui/onboarding/DoneAgentRow.h"

#include "ui/agents/AgentProfilePopover.h"
#include "ui/agents/AvatarView.h"
#include "ui/common/ClampedLabel.h"
#include "ui/common/PopoverHost.h"
#include "ui/common/SymbolView.h"
#include "ui/common/ToneLabel.h"
#include "ui/onboarding/OnboardingLook.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// The row's background: secondary text colour at 6% opacity, with an 8-pixel radius.
OnboardingCard::Look rowLook()
{
    OnboardingCard::Look look;
    look.fill = ColorToken::SecondaryText;
    look.fillOpacity = 0.06;
    look.radius = 8;
    return look;
}

} // namespace

// Passing true makes the card interactive, so a click anywhere on its face emits clicked and Tab
// can focus it.
DoneAgentRow::DoneAgentRow(Agent agent, QWidget *parent)
    : OnboardingCard(rowLook(), true, parent)
    , m_agent(std::move(agent))
{
    setObjectName(QStringLiteral("doneAgentRow"));
    setAccessibleName(m_agent.name);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(10);
    row->addWidget(new AvatarView(m_agent.avatar, kAvatarSize, this), 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *names = new QHBoxLayout;
    names->setSpacing(6);
    names->addWidget(OnboardingLook::label(
        m_agent.name, ColorToken::Text, OnboardingLook::kHeadline, QFont::Medium, this));
    const QString persona = m_agent.personaDisplayName();
    // The persona label is left out when the agent has no persona display name.
    if (!persona.isEmpty())
        names->addWidget(OnboardingLook::label(persona, ColorToken::SecondaryText, 11, QFont::Normal, this));
    names->addStretch(1);
    texts->addLayout(names);
    const QString summary = m_agent.traits.summary();
    // The summary text "(not set)" means no traits; in that case no label is made and m_summary
    // stays null.
    if (summary != QLatin1String("(not set)")) {
        // One line: a long summary ends in an ellipsis, the row keeps its height.
        m_summary = new ClampedLabel(summary, ColorToken::TertiaryText, 1, this);
        m_summary->setObjectName(QStringLiteral("traitSummary"));
        QFont small = m_summary->font();
        small.setPixelSize(OnboardingLook::kCaption2);
        m_summary->setFont(small);
        texts->addWidget(m_summary);
    }
    row->addLayout(texts, 1);
    row->addWidget(new SymbolView(QStringLiteral("chevron.right"), 10, ColorToken::TertiaryText, this), 0,
        Qt::AlignVCenter);

    connect(this, &QAbstractButton::clicked, this, &DoneAgentRow::openPopover);
}

void DoneAgentRow::openPopover()
{
    // A click while the popover is open does nothing, so there is never a second host.
    if (m_popover)
        return;
    auto *host = new PopoverHost(new AgentProfilePopover(m_agent), this);
    m_popover = host;
    connect(host, &PopoverHost::closed, this, [this, host] {
        // The pointer is cleared only when the closing host is still the current one, so a stale
        // host cannot wipe the state of a newer one.
        if (m_popover == host) {
            m_popover.clear();
            Q_EMIT showPopoverChanged();
        }
        // deleteLater, because this lambda runs while the host is still emitting closed.
        host->deleteLater();
    });
    host->popUp(this);
    // showPopover() is already true here, since m_popover was set before popUp.
    Q_EMIT showPopoverChanged();
}
