/*
 * Builds the closing onboarding screen: a fixed checkmark seal, then a content widget rebuilt from
 * the view model whenever its created agents or session title change. Each rebuild makes a fresh
 * widget with the title, the optional session line and, when there are agents, a heading, one
 * DoneAgentRow per agent and a hint. That widget then takes the old one's place in the column, and
 * the old one is deleted, so sessionLine and rows point only into the current content.
 */
#include "ui/onboarding/OnboardingDonePage.h"

#include "ui/common/SymbolView.h"
#include "ui/common/ToneLabel.h"
#include "ui/onboarding/DoneAgentRow.h"
#include "ui/onboarding/OnboardingLook.h"
#include "ui/onboarding/OnboardingWizardViewModel.h"

#include <QVBoxLayout>

using namespace OnboardingLook;

OnboardingDonePage::OnboardingDonePage(OnboardingWizardViewModel &vm, QWidget *parent)
    : OnboardingPage(QStringLiteral("donePage"), 24, parent)
    , m_vm(vm)
{
    column()->addSpacing(12);
    addCentred(column(), new SymbolView(QStringLiteral("checkmark.seal.fill"), 56, ColorToken::Green, this));
    // A placeholder that the first rebuild replaces; it holds the content's slot between the seal
    // and the stretch.
    m_content = new QWidget(this);
    column()->addWidget(m_content);
    column()->addStretch(1);
    for (auto signal : {&OnboardingWizardViewModel::createdAgentsChanged,
             &OnboardingWizardViewModel::createdSessionTitleChanged})
        connect(&m_vm, signal, this, &OnboardingDonePage::rebuild);
    rebuild();
}

void OnboardingDonePage::rebuild()
{
    // Cleared first so the accessors never hand out pointers into the content widget deleted at
    // the end of this method.
    m_rows.clear();
    m_session = nullptr;
    auto *content = new QWidget(this);
    auto *parts = new QVBoxLayout(content);
    parts->setContentsMargins(0, 0, 0, 0);
    parts->setSpacing(24);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(8);
    titles->addWidget(centredLabel(tr("準備完了！"), ColorToken::Text, kTitle, QFont::Bold, content));
    // With no stored session title the line is left out and m_session stays null.
    if (const std::optional<QString> &title = m_vm.createdSessionTitle()) {
        m_session = centredLabel(tr("セッション「%1」が作成されました").arg(*title),
            ColorToken::SecondaryText, kBody, QFont::Normal, content);
        m_session->setObjectName(QStringLiteral("sessionLine"));
        titles->addWidget(m_session);
    }
    parts->addLayout(titles);
    const QList<Agent> &agents = m_vm.createdAgents();
    // With no agents the whole list section, heading and hint included, is left out.
    if (!agents.isEmpty()) {
        auto *list = new QVBoxLayout;
        list->setSpacing(8);
        list->addWidget(
            label(tr("エージェント一覧"), ColorToken::SecondaryText, kSubheadline, QFont::Medium, content));
        for (const Agent &agent : agents) {
            auto *row = new DoneAgentRow(agent, content);
            list->addWidget(row);
            m_rows.append(row);
        }
        list->addWidget(
            label(tr("クリックで詳細を表示"), ColorToken::TertiaryText, kCaption2, QFont::Normal, content));
        parts->addLayout(list);
    }
    // replaceWidget keeps the position in the column; the old widget is deleted only afterwards,
    // taking its labels and rows with it.
    column()->replaceWidget(m_content, content);
    delete m_content;
    m_content = content;
}
