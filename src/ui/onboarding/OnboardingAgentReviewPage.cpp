/*
 * Shows the review of the agents created during onboarding and rebuilds its content from the view
 * model on each createdAgentsChanged. rebuild deletes the previous content widget, which takes the
 * latest agent's card and the list rows with it, then builds a fresh one at the top of the page's
 * column. The add button is added once and survives every rebuild. Each remove button defers the
 * removal with a queued call and finds the agent by id, because the rebuild that the removal
 * triggers destroys the clicked button.
 */
#include "ui/onboarding/OnboardingAgentReviewPage.h"

#include "connectors/CLIDetector.h"
#include "model/PersonaPresets.h"
#include "ui/agents/AvatarView.h"
#include "ui/common/CapsuleLabel.h"
#include "ui/common/ClampedLabel.h"
#include "ui/common/Icons.h"
#include "ui/common/ToneLabel.h"
#include "ui/common/ViewParts.h"
#include "ui/onboarding/OnboardingCard.h"
#include "ui/onboarding/OnboardingLook.h"
#include "ui/onboarding/OnboardingWizardViewModel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace OnboardingLook;

namespace {

constexpr int kTextWidth = 360;

// Scales the token's own alpha instead of replacing it, so an already translucent token gets
// fainter: alpha 0.5 at opacity 0.1 gives 0.05.
QColor withOpacity(ColorToken token, qreal opacity)
{
    QColor colour = ThemeColors::current(token);
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

// A centred label at most kTextWidth wide, cut off after `lines` lines by ClampedLabel.
ClampedLabel *clamped(const QString &text, ColorToken token, int pixelSize, int lines, QWidget *parent)
{
    auto *label = new ClampedLabel(text, token, lines, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    label->setMaximumWidth(kTextWidth);
    return label;
}

} // namespace

OnboardingAgentReviewPage::OnboardingAgentReviewPage(OnboardingWizardViewModel &vm, QWidget *parent)
    : OnboardingPage(QStringLiteral("agentReviewPage"), 20, parent)
    , m_vm(vm)
{
    m_add = symbolButton(tr("もう1体追加"), QStringLiteral("plus.circle"), this);
    m_add->setObjectName(QStringLiteral("addAgentButton"));
    // The page only forwards the click; starting the wizard is up to the view model.
    connect(m_add, &QPushButton::clicked, &m_vm, &OnboardingWizardViewModel::startAgentCreation);
    connect(
        &m_vm, &OnboardingWizardViewModel::createdAgentsChanged, this, &OnboardingAgentReviewPage::rebuild);
    // The first build runs here, so the page has content before any change signal arrives.
    rebuild();
}

std::optional<QString> OnboardingAgentReviewPage::matchingPresetId(const Agent &agent)
{
    for (const TraitPreset &preset : PersonaPresets::all()) {
        // Needs exact equality of traits; the first match in PersonaPresets::all order wins, and
        // no match gives nullopt.
        if (preset.traits == agent.traits)
            return preset.id;
    }
    return std::nullopt;
}

void OnboardingAgentReviewPage::rebuild()
{
    // Deleting null on the first build does nothing. Deleting the old content destroys its card
    // and remove buttons, so the pointers to them are reset next.
    delete m_content;
    m_removeButtons.clear();
    m_latestCard = nullptr;
    m_content = new QWidget(this);
    auto *parts = new QVBoxLayout(m_content);
    parts->setContentsMargins(0, 0, 0, 0);
    parts->setSpacing(20);
    parts->addSpacing(8);
    const QList<Agent> &agents = m_vm.createdAgents();
    // With no agents, the content holds only the top spacing: no heading and no card.
    if (!agents.isEmpty()) {
        const Agent &latest = agents.last();
        auto *heading = centredLabel(tr("エージェント「%1」が完成！").arg(latest.name), ColorToken::Text,
            kTitle2, QFont::Bold, m_content);
        heading->setObjectName(QStringLiteral("heading"));
        parts->addWidget(heading);
        m_latestCard = latestAgentCard(latest);
        addCentred(parts, m_latestCard);
    }
    // The list appears only from two agents on, and it includes every agent, the latest one too.
    if (agents.size() >= 2) {
        parts->addWidget(ViewParts::divider(m_content));
        auto *list = new QVBoxLayout;
        list->setSpacing(6);
        list->addWidget(label(
            tr("作成済みエージェント"), ColorToken::SecondaryText, kSubheadline, QFont::Medium, m_content));
        for (const Agent &agent : agents)
            list->addWidget(createdAgentRow(agent));
        parts->addLayout(list);
    }
    // Inserting at index 0 keeps the content above the add button and the stretch on every
    // rebuild.
    column()->insertWidget(0, m_content);
    // Only the first build adds the button and the stretch; later builds find the button already
    // in the column.
    if (column()->indexOf(m_add) < 0) {
        column()->addWidget(m_add, 0, Qt::AlignHCenter);
        column()->addStretch(1);
    }
}

QWidget *OnboardingAgentReviewPage::latestAgentCard(const Agent &agent)
{
    auto *card = new QWidget(m_content);
    card->setObjectName(QStringLiteral("latestAgentCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    addCentred(column, new AvatarView(agent.avatar, 64, card));
    auto *name = label(agent.name, ColorToken::Text, kHeadline, QFont::DemiBold, card);
    name->setObjectName(QStringLiteral("name"));
    addCentred(column, name);
    QFont chipFont = font();
    chipFont.setPixelSize(kCaption);
    // The chip shows the connector value as stored, on a 10% secondary text fill.
    auto *chip = new CapsuleLabel(agent.connector, chipFont, ThemeColors::current(ColorToken::Text),
        withOpacity(ColorToken::SecondaryText, 0.1), card);
    chip->setObjectName(QStringLiteral("connectorChip"));
    chip->setPadding(10, 3);
    addCentred(column, chip);
    // An introduction takes precedence. Without one, a matching preset's label and persona are
    // shown. With neither, the card ends at the chip.
    if (agent.introduction && !agent.introduction->isEmpty()) {
        OnboardingCard::Look look;
        look.fillOpacity = 0.06;
        look.radius = 12;
        auto *bubble = new OnboardingCard(look, false, card);
        bubble->setObjectName(QStringLiteral("introduction"));
        bubble->setMaximumWidth(kTextWidth);
        auto *inside = new QVBoxLayout(bubble);
        inside->setContentsMargins(12, 12, 12, 12);
        inside->addWidget(clamped(*agent.introduction, ColorToken::SecondaryText, kBody, 4, bubble));
        addCentred(column, bubble);
    } else if (const std::optional<QString> presetId = matchingPresetId(agent)) {
        const std::optional<TraitPreset> preset = PersonaPresets::find(*presetId);
        auto *presetLabel
            = label(preset->label, ColorToken::SecondaryText, kSubheadline, QFont::Normal, card);
        presetLabel->setObjectName(QStringLiteral("presetLabel"));
        addCentred(column, presetLabel);
        auto *persona = clamped(preset->persona, ColorToken::TertiaryText, kCaption, 2, card);
        persona->setObjectName(QStringLiteral("presetPersona"));
        addCentred(column, persona);
    }
    return card;
}

QWidget *OnboardingAgentReviewPage::createdAgentRow(const Agent &agent)
{
    OnboardingCard::Look look;
    look.fillOpacity = 0.06;
    look.radius = 8;
    auto *row = new OnboardingCard(look, false, m_content);
    row->setObjectName(QStringLiteral("createdAgentRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(8, 8, 8, 8);
    line->setSpacing(8);
    line->addWidget(new AvatarView(agent.avatar, 28, row), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(label(agent.name, ColorToken::Text, kBody, QFont::Medium, row));
    texts->addWidget(label(
        CLIDetector::displayName(agent.connector), ColorToken::SecondaryText, kCaption2, QFont::Normal, row));
    line->addLayout(texts);
    line->addStretch(1);
    const QString persona = agent.personaDisplayName();
    if (!persona.isEmpty())
        line->addWidget(label(persona, ColorToken::TertiaryText, kCaption2, QFont::Normal, row));
    // Each row's remove button is also collected in m_removeButtons, in list order.
    auto *remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("removeAgentButton"));
    remove->setIcon(Icons::icon(QStringLiteral("xmark.circle.fill"), ColorToken::SecondaryText));
    remove->setAutoRaise(true);
    remove->setCursor(Qt::PointingHandCursor);
    line->addWidget(remove, 0, Qt::AlignVCenter);
    // The id is captured instead of the index, so the agent is found wherever it sits when the
    // queued call runs, or not at all if it is gone.
    connect(remove, &QToolButton::clicked, this, [this, id = agent.id] {
        // The list is rebuilt, this button with it: after the click, at the agent's position then.
        QMetaObject::invokeMethod(
            this,
            [this, id] {
                // The search is made afresh, because the list may have changed between the click
                // and this call.
                const QList<Agent> &agents = m_vm.createdAgents();
                for (qsizetype i = 0; i < agents.size(); ++i) {
                    if (agents.at(i).id == id) {
                        // Returning on the first match means one click removes one agent.
                        m_vm.removeCreatedAgent(i);
                        return;
                    }
                }
            },
            Qt::QueuedConnection);
    });
    m_removeButtons.append(remove);
    return row;
}
