/*
 * Builds the agent step: a header with the title, the count and a clear button, a two-column grid
 * of AgentSelectionCard, and an empty-state panel. The constructor lays out the fixed parts and
 * leaves the grid empty. `enter` creates the cards and reads each agent's sign-in need and
 * connector colour at that moment. `refresh` pushes the model's selection and facilitator into the
 * count and the cards. Card clicks only ask the model to change; nothing in this file listens to
 * the model, so cards change only through `refresh`. `restyle` reapplies the theme-derived colours
 * when the colour scheme changes.
 */
#include "ui/sessions/WizardAgentStep.h"
#include "ui/common/ThemeColors.h"

#include "ui/agents/ConnectorColor.h"
#include "ui/common/Icons.h"
#include "ui/sessions/AgentSelectionCard.h"
#include "ui/sessions/SessionCreationWizardViewModel.h"
#include "ui/sessions/WizardLook.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

WizardAgentStep::WizardAgentStep(SessionCreationWizardViewModel &model, QList<Agent> agents, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_agents(std::move(agents))
{
    setObjectName(QStringLiteral("agentStep"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);

    auto *header = new QHBoxLayout;
    auto *heading = new QLabel(tr("参加するエージェントを選択"), this);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setFont(WizardLook::font(font(), 13, QFont::DemiBold));
    header->addWidget(heading);
    header->addStretch(1);
    m_count = WizardLook::label(QString(), 12, QFont::Medium, ColorToken::SecondaryText, this);
    m_count->setObjectName(QStringLiteral("selectionCount"));
    m_clear = new QToolButton(this);
    m_clear->setObjectName(QStringLiteral("clearSelection"));
    m_clear->setAutoRaise(true);
    m_clear->setIconSize(QSize(14, 14));
    // Only asks the model to clear; the count and the cards catch up on the next `refresh`.
    connect(m_clear, &QToolButton::clicked, this, [this] { m_model.clearSelection(); });
    header->addWidget(m_count);
    header->addSpacing(8);
    header->addWidget(m_clear);
    stack->addLayout(header);

    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(12);
    m_grid->setColumnStretch(0, 1);
    m_grid->setColumnStretch(1, 1);
    stack->addLayout(m_grid);

    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("emptyState"));
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(0, 32, 0, 32);
    emptyColumn->setSpacing(8);
    m_emptySymbol
        = WizardLook::symbol(QStringLiteral("person.3.fill"), 32, ColorToken::TertiaryText, m_empty);
    m_emptyText = WizardLook::label(
        tr("エージェントがまだ作成されていません"), 13, QFont::Normal, ColorToken::SecondaryText, m_empty);
    m_emptyText->setObjectName(QStringLiteral("emptyText"));
    emptyColumn->addWidget(m_emptySymbol, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(m_emptyText, 0, Qt::AlignHCenter);
    stack->addWidget(m_empty);
    stack->addStretch(1);

    // Decided once from the constructor's list, which nothing here changes later.
    m_empty->setVisible(m_agents.isEmpty());
    m_count->setVisible(!m_agents.isEmpty());
    restyle();
    // No cards exist yet, so this sets only the count text, its colour and the clear button's
    // visibility.
    refresh();
}

AgentSelectionCard *WizardAgentStep::card(const QString &agentId) const
{
    for (AgentSelectionCard *card : m_cards) {
        if (card->agent().id == agentId)
            return card;
    }
    return nullptr;
}

void WizardAgentStep::enter()
{
    // Deleting the previous cards also removes them from the grid, so entering again rebuilds the
    // cards with current sign-in states instead of stacking duplicates.
    for (AgentSelectionCard *card : std::as_const(m_cards))
        delete card;
    m_cards.clear();
    for (int index = 0; index < m_agents.size(); ++index) {
        const Agent &agent = m_agents.at(index);
        // The sign-in need and the connector colour are read only here, not while the step is
        // shown.
        auto *card = new AgentSelectionCard(agent, m_model.needsSignIn(agent), connectorColor(agent), this);
        // The id is copied by value into each lambda, so the lambdas do not depend on a reference
        // into `m_agents`.
        const QString id = agent.id;
        connect(card, &AgentSelectionCard::toggleSelectionRequested, this,
            [this, id] { m_model.toggleAgent(id); });
        connect(card, &AgentSelectionCard::toggleFacilitatorRequested, this,
            [this, id] { m_model.toggleFacilitator(id); });
        // The cards of one row share its height: a selected card's introduction line or a
        // taller script makes its neighbour as tall.
        m_grid->addWidget(card, index / 2, index % 2);
        m_cards.append(card);
    }
    refresh();
}

void WizardAgentStep::refresh()
{
    const QStringList &selected = m_model.selectedAgentIds();
    // Example: 2 of 5 agents selected shows "2/5 選択中".
    m_count->setText(tr("%1/%2 選択中").arg(selected.size()).arg(m_agents.size()));
    WizardLook::setLabelColor(
        m_count, ThemeColors::current(selected.isEmpty() ? ColorToken::SecondaryText : ColorToken::Accent));
    // The clear button shows only when there are agents and at least one of them is selected.
    m_clear->setVisible(!m_agents.isEmpty() && !selected.isEmpty());
    for (AgentSelectionCard *card : std::as_const(m_cards)) {
        card->setSelected(selected.contains(card->agent().id));
        // Each card is compared with the single facilitator id, so at most one card is marked as
        // facilitator.
        card->setFacilitator(m_model.facilitatorId() == card->agent().id);
    }
}

void WizardAgentStep::changeEvent(QEvent *event)
{
    if (ThemeColors::isSchemeChange(this, event))
        restyle();
    QWidget::changeEvent(event);
}

void WizardAgentStep::restyle()
{
    m_clear->setIcon(Icons::icon(QStringLiteral("xmark.circle.fill"), ColorToken::SecondaryText));
    WizardLook::setSymbol(
        m_emptySymbol, QStringLiteral("person.3.fill"), 32, ThemeColors::current(ColorToken::TertiaryText));
    WizardLook::setLabelColor(m_emptyText, ThemeColors::current(ColorToken::SecondaryText));
    // Repeats `refresh`'s choice, so a scheme change keeps the accent colour while anything is
    // selected.
    WizardLook::setLabelColor(m_count,
        ThemeColors::current(
            m_model.selectedAgentIds().isEmpty() ? ColorToken::SecondaryText : ColorToken::Accent));
}
