#pragma once

#include "app/ChatServices.h"
#include "model/Session.h"
#include "ui/chat/ChatEnvironment.h"
#include "ui/export/ExportServices.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class AppViewModel;
class ChatErrorBanner;
class ChatHeaderView;
class ChatOpener;
class ChatResumeBanner;
class ChatSearchBar;
class DatabaseManager;
class ChatViewModel;
class MessageInputView;
class DelayScheduler;
class ExportSheet;
class FileOpener;
class MessageListView;
class QLabel;
class QPlainTextEdit;
class QShortcut;
class QToolButton;
class UrlOpener;

// The chat screen of the selected session: the header (title, purpose, buttons, members), the
// message list and the composer. One chat view model serves every session shown in a row; another session
// re-targets it. Unsent texts are kept per session while the screen lives, never stored.
class ChatView : public QWidget
{
    Q_OBJECT

public:
    ChatView(ChatServices services, AppViewModel &app, const Session &session, QWidget *parent = nullptr);
    ~ChatView() override;

    // Shows another session (or the same one anew): keeps the draft of the one left, loads the
    // new one's messages and re-runs its cancelled agents.
    void setSession(const Session &session);

    const Session &session() const { return m_session; }
    ChatViewModel &chat() const { return *m_chat; }
    MessageListView *messageList() const { return m_list; }
    MessageInputView *messageInput() const { return m_input; }
    QPlainTextEdit *composer() const { return m_composer; }
    QToolButton *sendButton() const { return m_send; }
    QLabel *titleLabel() const;
    bool isDebugMode() const { return m_debugMode; }
    ChatHeaderView *header() const { return m_header; }
    ChatSearchBar *searchBar() const { return m_searchBar; }
    ChatErrorBanner *errorBanner() const { return m_errorBanner; }
    ChatResumeBanner *resumeBanner() const { return m_resumeBanner; }

    // The search bar under the header. Hiding it ends the search (ring and dimming go); showing
    // it puts the caret in its field.
    void setShowSearchBar(bool show);
    bool showSearchBar() const { return m_showSearchBar; }
    // The header's search button and Ctrl+F.
    void toggleSearchBar();

    // What the header's settings button does for the shown session; the button is hidden while
    // no opener is set.
    void setSessionSettingsOpener(std::function<void(const QString &sessionId)> opener);

    // What the export sheet needs from the application; the header's export button and
    // Ctrl+Shift+E work once it is set. Clock and toasts must outlive this view.
    void setExportServices(ExportServices services);
    // A new export sheet over the window with the session and the messages the chat holds now.
    void showExportSheet();
    // The sheet last opened, while it is open.
    ExportSheet *exportSheet() const;

    // Keyboard shortcuts, active while the focus is anywhere in the chat screen.
    QShortcut *searchShortcut() const { return m_searchShortcut; }
    QShortcut *exportShortcut() const { return m_exportShortcut; }
    const QList<QShortcut *> &stopAllShortcuts() const { return m_stopAllShortcuts; }

    // Links and cards in the rows open through these (within the session's workspace, whose
    // folder is `workspaceRoot`/<session id>, and the attachments folder); without them they only
    // show. The openers must outlive this view.
    void setOpeners(UrlOpener &urls, FileOpener &files, const QString &workspaceRoot);
    // The delays of the screen (the resume wait, "Copied"); the production timer until set.
    void setDelayScheduler(DelayScheduler &scheduler);

    // The composer's text and the pending attachments go to the view model; both are emptied at
    // once, before the message is stored. Blank text without attachments is the view model's to
    // drop.
    void send();
    // Stops the session's running agents.
    void stop();
    // A sent text that could not be stored goes back into that session's composer or draft.
    void takeBackDraft(const QString &sessionId, const QString &text);

private:
    void showSession(const Session &session);
    void explainWorkspaceFile();
    // The rows' environment for the shown session: its workspace and opener.
    void updateEnvironment();
    // What every row gets whatever the openers: the process details through the view model.
    ChatEnvironment baseEnvironment() const;

    std::unique_ptr<ChatViewModel> m_chat;
    AppViewModel &m_app;
    Session m_session;
    bool m_debugMode = false;
    QHash<QString, QString> m_drafts;
    ChatHeaderView *m_header = nullptr;
    std::function<void(const QString &)> m_settingsOpener;
    QShortcut *m_searchShortcut = nullptr;
    QShortcut *m_exportShortcut = nullptr;
    ExportServices m_exportServices;
    QPointer<ExportSheet> m_exportSheet;
    QList<QShortcut *> m_stopAllShortcuts;
    MessageListView *m_list = nullptr;
    MessageInputView *m_input = nullptr;
    QPlainTextEdit *m_composer = nullptr; // the composer's text field
    QToolButton *m_send = nullptr;
    ChatSearchBar *m_searchBar = nullptr;
    ChatErrorBanner *m_errorBanner = nullptr;
    ChatResumeBanner *m_resumeBanner = nullptr;
    bool m_showSearchBar = false;
    QString m_attachmentsPath;
    UrlOpener *m_urlOpener = nullptr;
    FileOpener *m_fileOpener = nullptr;
    QString m_workspaceRoot;
    DelayScheduler *m_scheduler = nullptr;
    // One opener per session shown: rows of a session left may still be deleted later.
    QHash<QString, std::shared_ptr<ChatOpener>> m_openers;
};
