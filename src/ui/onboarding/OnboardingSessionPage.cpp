/*
 * Builds the manual path's session screen. It has a title field, session-purpose cards laid out
 * two per row, and a block listing the agents created so far. The title field and the view model's
 * manualSessionTitle are bound both ways. Card clicks set the view model's purpose, and its change
 * signal makes showPurpose re-mark the cards. A change to the created agents makes rebuild swap a
 * freshly built participants block into the same layout slot.
 */
#include "ui/onboarding/OnboardingSessionPage.h"

#include "ui/common/ToneLabel.h"
#include "ui/onboarding/OnboardingAvatarStack.h"
#include "ui/onboarding/OnboardingLook.h"
#include "ui/onboarding/OnboardingWizardViewModel.h"
#include "ui/sessions/WizardChoiceCard.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace OnboardingLook;

OnboardingSessionPage::OnboardingSessionPage(OnboardingWizardViewModel &vm, QWidget *parent)
    : OnboardingPage(QStringLiteral("sessionPage"), 20, parent)
    , m_vm(vm)
{
    addCentred(column(), label(tr("セッションを作成"), ColorToken::Text, kTitle2, QFont::Bold, this));

    auto *parts = new QVBoxLayout;
    // Kept so rebuild can find the participants' slot and replace the widget in it.
    m_parts = parts;
    parts->setSpacing(12);
    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("sessionTitleField"));
    m_title->setPlaceholderText(tr("セッション名"));
    // Starts from the view model's value, so returning to this step shows what was typed before.
    m_title->setText(m_vm.manualSessionTitle());
    parts->addWidget(m_title);

    auto *purposes = new QVBoxLayout;
    purposes->setSpacing(6);
    purposes->addWidget(
        label(tr("セッションタイプ"), ColorToken::SecondaryText, kSubheadline, QFont::Normal, this));
    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(6);
    const QList<SessionPurpose> &all = SessionPurpose::allCases();
    // Cards follow the order of SessionPurpose::allCases(), so purposeCards() has that order too.
    for (int index = 0; index < all.size(); ++index) {
        const SessionPurpose purpose = all.at(index);
        auto *card = new WizardChoiceCard(
            purpose.rawValue(), purpose.icon(), purpose.displayName(), purpose.summary(), this);
        connect(card, &WizardChoiceCard::clicked, this,
            [this, purpose] { m_vm.setManualSessionPurpose(purpose); });
        // Row is index / 2 and column is index % 2. For example, index 5 goes to row 2, column 1.
        grid->addWidget(card, index / 2, index % 2);
        m_purposes.append(card);
    }
    // Equal stretch gives both columns the same width whatever the card texts are.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    purposes->addLayout(grid);
    parts->addLayout(purposes);

    // An empty widget holds the participants' slot until the rebuild call at the end of the
    // constructor replaces it.
    m_participants = new QWidget(this);
    parts->addWidget(m_participants);
    column()->addLayout(parts);
    column()->addStretch(1);

    connect(m_title, &QLineEdit::textChanged, &m_vm, &OnboardingWizardViewModel::setManualSessionTitle);
    connect(&m_vm, &OnboardingWizardViewModel::manualSessionTitleChanged, this, [this] {
        // setText moves the cursor and emits textChanged again. Comparing first stops the user's
        // own edit from echoing back into the field.
        if (m_title->text() != m_vm.manualSessionTitle())
            m_title->setText(m_vm.manualSessionTitle());
    });
    connect(&m_vm, &OnboardingWizardViewModel::manualSessionPurposeChanged, this,
        &OnboardingSessionPage::showPurpose);
    connect(&m_vm, &OnboardingWizardViewModel::createdAgentsChanged, this, &OnboardingSessionPage::rebuild);
    // Brings the cards and the participants in line with the view model's current state. No signal
    // has fired yet at this point.
    showPurpose();
    rebuild();
}

void OnboardingSessionPage::showPurpose()
{
    for (WizardChoiceCard *card : std::as_const(m_purposes))
        card->setSelected(card->id() == m_vm.manualSessionPurpose().rawValue());
}

// Builds a whole new block rather than updating the old one. The avatar stack is constructed from
// a fixed list of avatars.
void OnboardingSessionPage::rebuild()
{
    // The participants: their avatars overlapping, then their names.
    auto *participants = new QWidget(this);
    auto *stack = new QVBoxLayout(participants);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    stack->addWidget(
        label(tr("参加エージェント"), ColorToken::SecondaryText, kSubheadline, QFont::Normal, participants));
    QList<AgentAvatar> avatars;
    QStringList names;
    // Avatars and names are collected in the same order, so the n-th avatar belongs to the n-th
    // name.
    for (const Agent &agent : m_vm.createdAgents()) {
        avatars.append(agent.avatar);
        names.append(agent.name);
    }
    m_avatars = new OnboardingAvatarStack(avatars, 28, participants);
    stack->addWidget(m_avatars);
    m_names = label(
        names.join(QStringLiteral("、")), ColorToken::SecondaryText, kCaption, QFont::Normal, participants);
    m_names->setObjectName(QStringLiteral("participantNames"));
    m_names->setWordWrap(true);
    stack->addWidget(m_names);
    // The old block is swapped out first and then deleted, so m_avatars and m_names from now on
    // point only into the new block.
    m_parts->replaceWidget(m_participants, participants);
    delete m_participants;
    m_participants = participants;
}
