#include "ui/chat/ChatView.h"

#include "app/AppViewModel.h"
#include "app/ChatViewModel.h"
#include "common/Detach.h"
#include "common/Logging.h"
#include "storage/AttachmentManager.h"
#include "ui/chat/ChatErrorBanner.h"
#include "ui/chat/ChatHeaderView.h"
#include "ui/chat/ChatOpener.h"
#include "ui/chat/ChatResumeBanner.h"
#include "ui/chat/ChatSearchBar.h"
#include "ui/chat/ChatTitleView.h"
#include "ui/chat/ComposerTextEdit.h"
#include "ui/chat/MessageInputView.h"
#include "ui/chat/MessageListView.h"
#include "ui/chat/TimerDelayScheduler.h"
#include "ui/chat/WorkspaceFileExplanation.h"
#include "ui/common/Icons.h"
#include "ui/common/ViewParts.h"
#include "ui/export/ExportSheet.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

COLLOQUIN_LOG(lcChatView, "ChatView")

ChatView::ChatView(ChatServices services, AppViewModel &app, const Session &session, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_session(session)
{
    setObjectName(QStringLiteral("chatScreen"));
    if (services.attachments)
        m_attachmentsPath = services.attachments->baseDir();
    const QString workspaceRoot = services.workspaceRoot;
    m_chat = std::make_unique<ChatViewModel>(std::move(services));
    ChatEnvironment environment = baseEnvironment();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new ChatHeaderView(*m_chat, m_app, m_session, this);
    column->addWidget(m_header);
    m_searchBar = new ChatSearchBar(*m_chat, this);
    m_searchBar->hide();
    column->addWidget(m_searchBar);
    column->addWidget(ViewParts::divider(this));

    m_list = new MessageListView(*m_chat, environment, this);
    m_list->followScrollRequests(m_app);
    m_list->setKnownAgents(m_app.agents());
    connect(&m_app, &AppViewModel::agentsChanged, this, [this] { m_list->setKnownAgents(m_app.agents()); });
    column->addWidget(m_list, 1);
    m_errorBanner = new ChatErrorBanner(*m_chat, this);
    column->addWidget(m_errorBanner);
    column->addWidget(ViewParts::divider(this));

    ComposerEnvironment composerEnvironment;
    composerEnvironment.workspaceRoot = workspaceRoot;
    composerEnvironment.homePath = QDir::homePath();
    m_input = new MessageInputView(*m_chat, composerEnvironment, this);
    m_composer = m_input->editor();
    m_send = m_input->sendButton();
    column->addWidget(m_input);

    connect(m_input, &MessageInputView::sendRequested, this, &ChatView::send);
    connect(m_input, &MessageInputView::cancelRequested, this, &ChatView::stop);
    connect(m_composer, &QPlainTextEdit::textChanged, this, [this] {
        if (m_resumeBanner)
            m_resumeBanner->setComposerEmpty(m_composer->document()->isEmpty());
    });
    connect(m_searchBar, &ChatSearchBar::closeRequested, this, [this] { setShowSearchBar(false); });
    // A member joined or left: the header, the thinking rows and the session list show it now,
    // while the others are still commenting.
    connect(m_chat.get(), &ChatViewModel::membersChanged, this, [this] { m_app.reloadSessions(); });
    connect(m_chat.get(), &ChatViewModel::draftReturned, this, &ChatView::takeBackDraft);
    // A finished load may have changed a session's title or last activity.
    connect(m_chat.get(), &ChatViewModel::isLoadingChanged, this, [this] {
        if (!m_chat->isLoading())
            m_app.reloadSessions();
    });
    // Made after the observer above: the banner re-evaluates its wait on the session record that
    // the reload handed back.
    m_resumeBanner = new ChatResumeBanner(*m_chat, TimerDelayScheduler::shared(), m_session, this);
    column->insertWidget(column->indexOf(m_errorBanner) + 1, m_resumeBanner);

    connect(m_header, &ChatHeaderView::searchToggled, this, &ChatView::toggleSearchBar);
    connect(m_header, &ChatHeaderView::settingsRequested, this, [this] {
        if (m_settingsOpener)
            m_settingsOpener(m_session.id);
    });
    // Only changes count: a path already pending when the screen is built stays for later.
    connect(&m_app, &AppViewModel::pendingExplainFilePathChanged, this, &ChatView::explainWorkspaceFile);

    connect(m_header, &ChatHeaderView::exportRequested, this, &ChatView::showExportSheet);
    m_searchShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    m_searchShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(m_searchShortcut, &QShortcut::activated, this, &ChatView::toggleSearchBar);
    // Off until the export services are set.
    m_exportShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), this);
    m_exportShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    m_exportShortcut->setEnabled(false);
    connect(m_exportShortcut, &QShortcut::activated, this, &ChatView::showExportSheet);
    // Shift+. types ">" on US and JIS layouts, so both forms stop every agent.
    // A layout may report one key press as both; an ambiguous match must stop them all the same.
    for (const QKeySequence &keys :
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Period), QKeySequence(Qt::CTRL | Qt::Key_Greater)}) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { m_chat->stopAllAgents(); });
        connect(shortcut, &QShortcut::activatedAmbiguously, this, [this] { m_chat->stopAllAgents(); });
        m_stopAllShortcuts.append(shortcut);
    }

    showSession(m_session);
}

ChatView::~ChatView()
{
    // The list reads the view model: it goes first, and nothing here hears the view model's end.
    delete m_list;
    m_list = nullptr;
    delete std::exchange(m_searchBar, nullptr);
    delete std::exchange(m_errorBanner, nullptr);
    delete std::exchange(m_resumeBanner, nullptr);
    delete m_input;
    m_input = nullptr;
    m_chat->disconnect(this);
}

void ChatView::setSession(const Session &session)
{
    if (session.id == m_session.id) {
        m_session = session;
        m_header->setSession(session);
        m_list->setSession(session);
        m_input->setSession(session);
        m_resumeBanner->setSession(session);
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
    m_header->setSession(session);
    m_list->setSession(session);
    m_input->setSession(session);
    updateEnvironment();
    m_resumeBanner->resetForSession(session);
    m_chat->loadMessages(session.id);
    // Read from storage each time: "true" exactly, a failed read means off.
    m_debugMode = m_app.storedFlag(QStringLiteral("debug.processMonitor"));
    m_list->setDebugMode(m_debugMode);
    detach(m_chat->retryCancelledAgents(session), lcChatView(), QStringLiteral("retry cancelled agents"));
}

void ChatView::setShowSearchBar(bool show)
{
    if (show == m_showSearchBar)
        return;
    m_showSearchBar = show;
    m_searchBar->setVisible(show);
    if (show)
        m_searchBar->focusField();
    else
        m_chat->clearSearch();
}

void ChatView::setOpeners(UrlOpener &urls, FileOpener &files, const QString &workspaceRoot)
{
    m_urlOpener = &urls;
    m_fileOpener = &files;
    m_workspaceRoot = workspaceRoot;
    // Called once after construction: no row holds an opener yet.
    m_openers.clear();
    updateEnvironment();
}

void ChatView::setDelayScheduler(DelayScheduler &scheduler)
{
    m_scheduler = &scheduler;
    m_resumeBanner->setScheduler(scheduler);
    updateEnvironment();
}

void ChatView::updateEnvironment()
{
    ChatEnvironment environment = baseEnvironment();
    environment.scheduler = m_scheduler;
    if (m_urlOpener && m_fileOpener && !m_workspaceRoot.isEmpty()) {
        environment.workspacePath = QDir(m_workspaceRoot).filePath(m_session.id);
        std::shared_ptr<ChatOpener> &opener = m_openers[m_session.id];
        if (!opener)
            opener = std::make_shared<ChatOpener>(
                *m_urlOpener, *m_fileOpener, environment.workspacePath, m_attachmentsPath);
        environment.opener = opener.get();
    }
    m_list->setEnvironment(environment);
}

ChatEnvironment ChatView::baseEnvironment() const
{
    ChatEnvironment environment;
    ChatViewModel *chat = m_chat.get();
    environment.processLogOf = [chat](const QString &messageId) { return chat->processLogOf(messageId); };
    return environment;
}

void ChatView::send()
{
    const QString text = m_input->text();
    const QList<PendingAttachment> attachments = m_chat->pendingAttachments();
    m_input->setText(QString());
    m_chat->setPendingAttachments({});
    detach(m_chat->sendMessage(text, m_session, attachments), lcChatView(), QStringLiteral("send"));
}

void ChatView::takeBackDraft(const QString &sessionId, const QString &text)
{
    // Whatever was typed since the send stays, after the text that came back.
    const QString typed = sessionId == m_session.id ? m_input->text() : m_drafts.value(sessionId);
    const QString draft = typed.isEmpty() ? text : text + QLatin1Char('\n') + typed;
    if (sessionId == m_session.id)
        m_input->setText(draft);
    else
        m_drafts.insert(sessionId, draft);
}

void ChatView::stop()
{
    m_chat->stopSessionAgents();
}

QLabel *ChatView::titleLabel() const
{
    return m_header->titleView()->label();
}

void ChatView::toggleSearchBar()
{
    setShowSearchBar(!m_showSearchBar);
}

void ChatView::setSessionSettingsOpener(std::function<void(const QString &sessionId)> opener)
{
    m_settingsOpener = std::move(opener);
    m_header->setSettingsAvailable(bool(m_settingsOpener));
}

ExportSheet *ChatView::exportSheet() const
{
    return m_exportSheet;
}

void ChatView::setExportServices(ExportServices services)
{
    m_exportServices = services;
    const bool available = services.clock && services.toasts;
    m_header->setExportAvailable(available);
    m_exportShortcut->setEnabled(available);
}

void ChatView::showExportSheet()
{
    if (!m_exportServices.clock || !m_exportServices.toasts)
        return;
    ExportServices services = m_exportServices;
    if (!services.scheduler)
        services.scheduler = m_scheduler;
    // The sheet holds what the chat holds at this moment; later messages do not reach it.
    m_exportSheet = ExportSheet::present(m_session, m_chat->messages(), services, this);
}

void ChatView::explainWorkspaceFile()
{
    const std::optional<QString> path = m_app.pendingExplainFilePath();
    if (!path)
        return;
    // Consumed at once, so the same file can be asked about again later.
    m_app.setPendingExplainFilePath(std::nullopt);
    const QString prompt = WorkspaceFileExplanation::prompt(*path);
    // The request replaces whatever the user had written or attached.
    m_input->setText(QString());
    m_chat->setPendingAttachments({});
    detach(
        m_chat->sendMessage(prompt, m_session, {}), lcChatView(), QStringLiteral("explain a workspace file"));
}
