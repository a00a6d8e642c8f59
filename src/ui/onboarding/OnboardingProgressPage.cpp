/*
 * Shows the quick start as it runs: a fixed title and a content widget rebuilt from the view model
 * on any of six signals (agents, introduction total, current and errors, agents stored, session
 * stored). Each rebuild makes one card per created agent, whose status line comes from
 * OnboardingScreenRules::progressStatus, and a bar with an "n / total" count while the total is
 * above zero. A session line appears once the agents are stored and every introduction is done.
 * The new widget replaces the old one in the column, and the accessors are reset first, so they
 * point only into it.
 */
#include "ui/onboarding/OnboardingProgressPage.h"

#include "ui/agents/AvatarView.h"
#include "ui/common/ActivityIndicator.h"
#include "ui/common/SymbolView.h"
#include "ui/common/ToneLabel.h"
#include "ui/onboarding/OnboardingCard.h"
#include "ui/onboarding/OnboardingLook.h"
#include "ui/onboarding/OnboardingScreenRules.h"
#include "ui/onboarding/OnboardingWizardViewModel.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QVBoxLayout>

using namespace OnboardingLook;
using OnboardingScreenRules::ProgressStatus;

namespace {

// Used as both the minimum and the maximum width, so the bar stays at exactly 300 pixels.
constexpr int kBarWidth = 300;

// A symbol or a spinner, then a word, 4 pixels apart.
QWidget *marked(QWidget *mark, ToneLabel *word, const QString &name, QWidget *parent)
{
    // Mark and word are reparented into the new line, so they may be created without a parent; a
    // null mark gives a line with the word alone.
    auto *line = new QWidget(parent);
    line->setObjectName(name);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    if (mark) {
        mark->setParent(line);
        row->addWidget(mark, 0, Qt::AlignVCenter);
    }
    word->setParent(line);
    row->addWidget(word, 0, Qt::AlignVCenter);
    // The trailing stretch keeps the parts at the line's left edge.
    row->addStretch(1);
    return line;
}

} // namespace

OnboardingProgressPage::OnboardingProgressPage(OnboardingWizardViewModel &vm, QWidget *parent)
    : OnboardingPage(QStringLiteral("quickStartProgressPage"), 24, parent)
    , m_vm(vm)
{
    column()->addSpacing(16);
    addCentred(column(), label(tr("エージェントを準備中..."), ColorToken::Text, kTitle2, QFont::Bold, this));
    m_content = new QWidget(this);
    column()->addWidget(m_content);
    column()->addStretch(1);
    for (auto signal : {&OnboardingWizardViewModel::createdAgentsChanged,
             &OnboardingWizardViewModel::introGenerationTotalChanged,
             &OnboardingWizardViewModel::introGenerationCurrentChanged,
             &OnboardingWizardViewModel::introGenerationErrorsChanged,
             &OnboardingWizardViewModel::quickStartAgentsCreatedChanged,
             &OnboardingWizardViewModel::quickStartSessionCreatedChanged})
        connect(&m_vm, signal, this, &OnboardingProgressPage::rebuild);
    rebuild();
}

void OnboardingProgressPage::rebuild()
{
    // Reset before building, so a branch that adds no bar, count or session line leaves its
    // accessor null.
    m_statuses.clear();
    m_bar = nullptr;
    m_count = nullptr;
    m_session = nullptr;
    auto *content = new QWidget(this);
    auto *parts = new QVBoxLayout(content);
    parts->setContentsMargins(0, 0, 0, 0);
    parts->setSpacing(24);
    auto *rows = new QVBoxLayout;
    rows->setSpacing(8);
    const QList<Agent> &agents = m_vm.createdAgents();
    // The row index is passed on because a row's status depends on where it stands against the
    // current count.
    for (qsizetype i = 0; i < agents.size(); ++i)
        rows->addWidget(agentRow(i, agents.at(i), content));
    parts->addLayout(rows);

    const int total = m_vm.introGenerationTotal();
    const int current = m_vm.introGenerationCurrent();
    // With a total of 0, no bar and no count are shown.
    if (total > 0) {
        auto *progress = new QVBoxLayout;
        progress->setSpacing(6);
        m_bar = new QProgressBar(content);
        m_bar->setObjectName(QStringLiteral("introProgress"));
        m_bar->setRange(0, total);
        // Clamped so a current above the total shows a full bar; the count label still shows the
        // raw numbers.
        m_bar->setValue(std::min(current, total));
        m_bar->setTextVisible(false);
        m_bar->setFixedHeight(6);
        m_bar->setMaximumWidth(kBarWidth);
        m_bar->setMinimumWidth(kBarWidth);
        progress->addWidget(m_bar, 0, Qt::AlignHCenter);
        m_count = label(QStringLiteral("%1 / %2").arg(current).arg(total), ColorToken::SecondaryText,
            kCaption, QFont::Normal, content);
        m_count->setObjectName(QStringLiteral("introCount"));
        progress->addWidget(m_count, 0, Qt::AlignHCenter);
        parts->addLayout(progress);
    }
    // Requires current to have reached total; with a total of 0 this holds as soon as the agents
    // are stored.
    if (m_vm.quickStartAgentsCreated() && current >= total) {
        if (m_vm.quickStartSessionCreated())
            m_session = marked(new SymbolView(QStringLiteral("checkmark.circle.fill"), 12, ColorToken::Green),
                label(tr("セッション作成完了"), ColorToken::Text, kCaption, QFont::Normal, nullptr),
                QStringLiteral("sessionCreated"), content);
        else
            m_session = marked(new ActivityIndicator(12),
                label(
                    tr("セッションを作成中..."), ColorToken::SecondaryText, kCaption, QFont::Normal, nullptr),
                QStringLiteral("sessionCreating"), content);
        // Widens marked's 4-pixel gap to 8.
        m_session->layout()->setSpacing(8);
        // Centred: the line is as wide as its parts.
        static_cast<QHBoxLayout *>(m_session->layout())->insertStretch(0, 1);
        parts->addWidget(m_session);
    }
    // replaceWidget keeps the slot between the title and the stretch; deleting the old widget
    // takes its rows and status lines with it.
    column()->replaceWidget(m_content, content);
    delete m_content;
    m_content = content;
}

QWidget *OnboardingProgressPage::agentRow(qsizetype index, const Agent &agent, QWidget *parent)
{
    OnboardingCard::Look look;
    // A faint 5 % fill with 8-pixel corners, slightly tighter than the review page's cards.
    look.fillOpacity = 0.05;
    look.radius = 8;
    auto *card = new OnboardingCard(look, false, parent);
    card->setObjectName(QStringLiteral("progressRow"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    row->addWidget(new AvatarView(agent.avatar, 36, card), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *names = new QHBoxLayout;
    names->setSpacing(6);
    names->addWidget(label(agent.name, ColorToken::Text, kBody, QFont::Medium, card));
    const QString persona = agent.personaDisplayName();
    // The persona name is added only when non-empty, so an agent without one shows just its name.
    if (!persona.isEmpty())
        names->addWidget(label(persona, ColorToken::SecondaryText, kCaption, QFont::Normal, card));
    names->addStretch(1);
    texts->addLayout(names);
    texts->addWidget(statusLine(index, agent, card));
    row->addLayout(texts, 1);
    return card;
}

QWidget *OnboardingProgressPage::statusLine(qsizetype index, const Agent &agent, QWidget *parent)
{
    // The iterator is kept so a skipped row can show the agent's error message as its tooltip.
    const auto error = m_vm.introGenerationErrors().constFind(agent.id);
    const bool hasError = error != m_vm.introGenerationErrors().cend();
    QWidget *line = nullptr;
    // Example with total 3 and current 1: row 0 is completed or skipped, row 1 generating, row 2
    // waiting.
    switch (OnboardingScreenRules::progressStatus(
        index, m_vm.introGenerationCurrent(), m_vm.introGenerationTotal(), hasError)) {
    case ProgressStatus::waiting:
        line = marked(nullptr,
            label(tr("待機中"), ColorToken::TertiaryText, kCaption2, QFont::Normal, nullptr),
            QStringLiteral("waiting"), parent);
        break;
    case ProgressStatus::generating:
        line = marked(new ActivityIndicator(10),
            label(tr("自己紹介を生成中..."), ColorToken::SecondaryText, kCaption2, QFont::Normal, nullptr),
            QStringLiteral("generating"), parent);
        break;
    case ProgressStatus::skipped:
        line = marked(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 10, ColorToken::Orange),
            label(tr("スキップ"), ColorToken::Orange, kCaption2, QFont::Normal, nullptr),
            QStringLiteral("skipped"), parent);
        // progressStatus returns skipped only when hasError is true, so `error` points at a real
        // entry here.
        line->setToolTip(*error);
        break;
    case ProgressStatus::completed:
        line = marked(new SymbolView(QStringLiteral("checkmark.circle.fill"), 10, ColorToken::Green),
            label(tr("完了"), ColorToken::Green, kCaption2, QFont::Normal, nullptr),
            QStringLiteral("completed"), parent);
        break;
    }
    // Appended in the order rows are built, which is the agents' order.
    m_statuses.append(line);
    return line;
}
