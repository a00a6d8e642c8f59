/*
 * Shows the quick-start candidates for approval: fixed titles, a content widget built from the
 * view model's candidates and a shuffle button wired to startQuickStart. The content is rebuilt
 * when the candidates or the detected connectors change, since chip colours depend on both. Each
 * rebuild makes one card per candidate, puts the new widget in the old one's place and deletes the
 * old one, and refills the card and chip lists so they match what is shown.
 */
#include "ui/onboarding/OnboardingQuickStartReviewPage.h"

#include "connectors/CLIDetector.h"
#include "ui/agents/AvatarView.h"
#include "ui/common/CapsuleLabel.h"
#include "ui/common/ClampedLabel.h"
#include "ui/common/ToneLabel.h"
#include "ui/onboarding/OnboardingCard.h"
#include "ui/onboarding/OnboardingLook.h"
#include "ui/onboarding/OnboardingScreenRules.h"
#include "ui/onboarding/OnboardingWizardViewModel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace OnboardingLook;

OnboardingQuickStartReviewPage::OnboardingQuickStartReviewPage(OnboardingWizardViewModel &vm, QWidget *parent)
    : OnboardingPage(QStringLiteral("quickStartReviewPage"), 20, parent)
    , m_vm(vm)
{
    column()->addSpacing(8);
    addCentred(column(),
        label(tr("この組み合わせでよろしいですか？"), ColorToken::Text, kTitle2, QFont::Bold, this));
    addCentred(column(),
        label(tr("気に入らなければシャッフルできます"), ColorToken::SecondaryText, kCaption, QFont::Normal,
            this));
    m_content = new QWidget(this);
    column()->addWidget(m_content);
    m_shuffle = symbolButton(tr("シャッフル"), QStringLiteral("shuffle"), this);
    m_shuffle->setObjectName(QStringLiteral("shuffleButton"));
    column()->addWidget(m_shuffle, 0, Qt::AlignHCenter);
    column()->addStretch(1);
    // The button drives the view model directly; the page itself redraws only through
    // quickStartCandidatesChanged.
    connect(m_shuffle, &QPushButton::clicked, &m_vm, &OnboardingWizardViewModel::startQuickStart);
    connect(&m_vm, &OnboardingWizardViewModel::quickStartCandidatesChanged, this,
        &OnboardingQuickStartReviewPage::rebuild);
    connect(&m_vm, &OnboardingWizardViewModel::detectedConnectorsChanged, this,
        &OnboardingQuickStartReviewPage::rebuild);
    rebuild();
}

void OnboardingQuickStartReviewPage::rebuild()
{
    // Cleared before the old content is deleted below, so neither list keeps pointers to destroyed
    // cards.
    m_cards.clear();
    m_chips.clear();
    auto *content = new QWidget(this);
    auto *cards = new QVBoxLayout(content);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(10);
    for (const Agent &agent : m_vm.quickStartCandidates())
        cards->addWidget(candidateCard(agent, content));
    column()->replaceWidget(m_content, content);
    delete m_content;
    m_content = content;
}

QWidget *OnboardingQuickStartReviewPage::candidateCard(const Agent &agent, QWidget *parent)
{
    OnboardingCard::Look look;
    look.fillOpacity = 0.05;
    look.radius = 10;
    auto *card = new OnboardingCard(look, false, parent);
    card->setObjectName(QStringLiteral("candidateCard"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    row->addWidget(new AvatarView(agent.avatar, 40, card), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(label(agent.name, ColorToken::Text, 14, QFont::DemiBold, card));
    // The chip font starts from the page's font, with only the pixel size changed.
    QFont chipFont = font();
    chipFont.setPixelSize(kCaption);
    const ColorToken colour
        = OnboardingScreenRules::connectorColor(agent.connector, m_vm.detectedConnectors());
    auto *chip = new CapsuleLabel(CLIDetector::displayName(agent.connector), chipFont,
        ThemeColors::current(ColorToken::OnAccent), ThemeColors::current(colour), card);
    chip->setObjectName(QStringLiteral("connectorChip"));
    chip->setPadding(6, 2);
    // Keeps the chosen token on the chip as an int property, next to the resolved colours.
    chip->setProperty("colorToken", int(colour));
    m_chips.append(chip);
    title->addWidget(chip, 0, Qt::AlignVCenter);
    title->addStretch(1);
    texts->addLayout(title);
    const QString persona = agent.personaDisplayName();
    if (!persona.isEmpty())
        texts->addWidget(label(persona, ColorToken::SecondaryText, kSubheadline, QFont::Medium, card));
    // The persona text is limited to two lines at caption size.
    auto *text = new ClampedLabel(agent.persona, ColorToken::TertiaryText, 2, card);
    QFont small = text->font();
    small.setPixelSize(kCaption);
    text->setFont(small);
    texts->addWidget(text);
    row->addLayout(texts, 1);
    m_cards.append(card);
    return card;
}
