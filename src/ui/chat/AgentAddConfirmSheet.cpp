/*
 * Builds a window-modal dialog with the agent's profile, a divider and two centred buttons.
 * confirmAdd closes the dialog and hands the addition to a detached coroutine. The coroutine holds
 * guarded pointers to both view models, so it can outlive the dialog, and it logs under its own
 * category.
 */
#include "ui/chat/AgentAddConfirmSheet.h"

#include "app/AppViewModel.h"
#include "app/ChatViewModel.h"
#include "common/Detach.h"
#include "common/Logging.h"
#include "ui/agents/AgentProfilePopover.h"
#include "ui/chat/ChatStyle.h"
#include "ui/common/ViewParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

COLLOQUIN_LOG(lcAgentAdd, "AgentAddConfirmSheet")

namespace {

// The session list is reloaded after the addition whatever its outcome.
QCoro::Task<> addThenReload(QPointer<ChatViewModel> chatVM, QPointer<AppViewModel> appViewModel, Agent agent)
{
    // The QPointer checks let the task skip a view model destroyed before it resumed. If the chat
    // view model is gone, the reload runs at once without an addition.
    if (chatVM)
        co_await chatVM->addAgent(std::move(agent));
    if (appViewModel)
        appViewModel->reloadSessions();
}

} // namespace

AgentAddConfirmSheet::AgentAddConfirmSheet(
    Agent agent, Session session, ChatViewModel &chatVM, AppViewModel &appViewModel, QWidget *parent)
    : QDialog(parent)
    , m_agent(std::move(agent))
    , m_session(std::move(session))
    , m_chatVM(chatVM)
    , m_appViewModel(appViewModel)
{
    setObjectName(QStringLiteral("agentAddConfirmSheet"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("エージェントを追加"));
    setMinimumWidth(300);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto *title = new QLabel(tr("エージェントを追加"), this);
    title->setFont(ChatStyle::font(15, QFont::Bold));
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addWidget(new AgentProfilePopover(m_agent, this), 0, Qt::AlignHCenter);
    column->addWidget(ViewParts::divider(this));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_cancel = new QPushButton(tr("キャンセル"), this);
    // Cancel never becomes the auto-default when focused, so Return keeps firing the add button.
    m_cancel->setAutoDefault(false);
    m_add = new QPushButton(tr("追加する"), this);
    m_add->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_add);
    buttons->addStretch(1);
    column->addLayout(buttons);

    // Escape rejects the dialog, which is the cancel button's own action.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_add, &QPushButton::clicked, this, &AgentAddConfirmSheet::confirmAdd);
}

void AgentAddConfirmSheet::confirmAdd()
{
    // The flag stops a second click, or a Return queued before the button was disabled, so the
    // agent is added at most once per sheet.
    if (m_isAdding)
        return;
    m_isAdding = true;
    m_add->setEnabled(false);
    // The sheet is accepted before the task starts, so it closes without waiting for the addition.
    // The task gets its own copy of m_agent because the coroutine takes the agent by value.
    accept();
    detach(addThenReload(&m_chatVM, &m_appViewModel, m_agent), lcAgentAdd(), QStringLiteral("add agent"));
}
