#include "ui/chat/ChatView.h"

#include "app/AppViewModel.h"
#include "app/ChatViewModel.h"
#include "common/Detach.h"
#include "common/Logging.h"
#include "connectors/SandboxManager.h"
#include "storage/DatabaseManager.h"
#include "ui/chat/ComposerTextEdit.h"
#include "ui/chat/MessageInputView.h"
#include "ui/chat/MessageListView.h"
#include "ui/common/Icons.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

COLLOQUIN_LOG(lcChatView, "ChatView")

namespace {

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    // The separator colour (the palette's Mid role), not the text colour.
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// "debug.processMonitor" is on exactly when it reads "true"; a failed read means off.
bool readDebugMode(const DatabaseManager *storage)
{
    if (!storage)
        return false;
    try {
        return storage->settings().get(QStringLiteral("debug.processMonitor")) == QStringLiteral("true");
    } catch (const std::exception &error) {
        qCWarning(lcChatView, "Failed to read the debug setting: %s", error.what());
        return false;
    }
}

} // namespace

ChatView::ChatView(ChatServices services, AppViewModel &app, const Session &session, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_session(session)
{
    setObjectName(QStringLiteral("chatScreen"));
    ChatEnvironment environment;
    environment.storage = services.storage;
    m_chat = std::make_unique<ChatViewModel>(std::move(services));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("chatHeader"));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 8, 16, 8);
    headerRow->setSpacing(8);
    m_title = new QLabel(header);
    m_title->setObjectName(QStringLiteral("chatTitle"));
    QFont headline = m_title->font();
    headline.setPixelSize(13);
    headline.setWeight(QFont::DemiBold);
    m_title->setFont(headline);
    m_title->setTextFormat(Qt::PlainText);
    headerRow->addWidget(m_title);
    headerRow->addStretch(1);
    column->addWidget(header);
    column->addWidget(divider(this));

    m_list = new MessageListView(*m_chat, environment, this);
    column->addWidget(m_list, 1);
    column->addWidget(divider(this));

    ComposerEnvironment composerEnvironment;
    composerEnvironment.storage = environment.storage;
    composerEnvironment.workspaceRoot = SandboxManager::shared().baseDir();
    composerEnvironment.homePath = QDir::homePath();
    m_input = new MessageInputView(*m_chat, composerEnvironment, this);
    m_composer = m_input->editor();
    m_send = m_input->sendButton();
    column->addWidget(m_input);

    connect(m_input, &MessageInputView::sendRequested, this, &ChatView::send);
    connect(m_input, &MessageInputView::cancelRequested, this, &ChatView::stop);
    // A finished load may have changed a session's title or last activity.
    connect(m_chat.get(), &ChatViewModel::isLoadingChanged, this, [this] {
        if (!m_chat->isLoading())
            m_app.reloadSessions();
    });

    showSession(m_session);
}

ChatView::~ChatView()
{
    // The list reads the view model: it goes first, and nothing here hears the view model's end.
    delete m_list;
    m_list = nullptr;
    delete m_input;
    m_input = nullptr;
    m_chat->disconnect(this);
}

void ChatView::setSession(const Session &session)
{
    if (session.id == m_session.id) {
        m_session = session;
        m_title->setText(session.title);
        m_list->setSession(session);
        m_input->setSession(session);
        return;
    }
    m_drafts.insert(m_session.id, m_input->text());
    m_input->setSession(session);
    m_input->setText(m_drafts.value(session.id));
    showSession(session);
}

void ChatView::showSession(const Session &session)
{
    m_session = session;
    m_title->setText(session.title);
    m_list->setSession(session);
    m_input->setSession(session);
    m_chat->loadMessages(session.id);
    m_debugMode = readDebugMode(&m_app.storage());
    m_list->setDebugMode(m_debugMode);
    detach(m_chat->retryCancelledAgents(session), lcChatView(), QStringLiteral("retry cancelled agents"));
}

void ChatView::send()
{
    const QString text = m_input->text();
    const QList<PendingAttachment> attachments = m_chat->pendingAttachments();
    m_input->setText(QString());
    m_chat->setPendingAttachments({});
    detach(m_chat->sendMessage(text, m_session, attachments), lcChatView(), QStringLiteral("send"));
}

void ChatView::stop()
{
    m_chat->stopSessionAgents();
}
