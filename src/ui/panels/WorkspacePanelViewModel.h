#pragma once

#include "connectors/WorkspaceFile.h"
#include "model/AdditionalDirectoryEntry.h"
#include "ui/panels/RefreshCycle.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class AppViewModel;
class DatabaseManager;
class FileOpener;
class SessionSettingsViewModel;
class WorkspaceManager;

// The workspace panel's state: the selected session's workspace entries (newest first) and its
// additional directories, reloaded at once and every refresh interval while active. Each
// cycle reads the session's settings and lists the folder off the GUI thread, and what comes
// back lands only for the session still selected; a tick while a cycle runs starts none. It
// adds, edits and removes directories through its own session settings model, opens and
// reveals workspace files under the chat's rule (inside the workspace once links are resolved;
// programs are revealed, not opened), and hands files to the chat to be explained. GUI thread
// only.
class WorkspacePanelViewModel : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kRefreshInterval {5000};

    // What adding picked folders came to: the entry whose editor opens (the last folder taken,
    // as stored), and the refusals to show in one warning.
    struct AddOutcome
    {
        std::optional<AdditionalDirectoryEntry> editorEntry;
        QStringList refusals;
    };

    WorkspacePanelViewModel(AppViewModel &app, DatabaseManager &storage,
        const WorkspaceManager &workspace, FileOpener &files,
        std::chrono::milliseconds refreshInterval = kRefreshInterval, QObject *parent = nullptr);
    ~WorkspacePanelViewModel() override;

    bool hasSession() const { return m_sessionId.has_value(); }
    const QList<WorkspaceFile> &files() const { return m_files; }
    const QList<AdditionalDirectoryEntry> &directories() const { return m_directories; }
    bool isRefreshing() const { return m_isRefreshing; }
    // Whether the files show a finished listing, and the directories a finished read, of the
    // selected session: their empty states wait for them.
    bool hasLoaded() const { return m_hasLoaded; }
    bool hasReadDirectories() const { return m_hasReadDirectories; }
    std::chrono::milliseconds refreshInterval() const { return m_cycle->interval(); }
    SessionSettingsViewModel &settings() const { return *m_settings; }
    // The selected session's workspace folder; empty without one.
    QString workspacePath() const;

    // Reloads now and every refresh interval while active; inactive, nothing is read.
    void setActive(bool active);
    bool isActive() const { return m_cycle->isActive(); }
    // Lists the workspace now (the Refresh button), without touching the cycle's timing.
    void refreshFiles();

    // Adds each folder as a read-only entry without a label, in order. A folder already listed
    // is kept as it is; a refused one is left out and its refusal returned.
    AddOutcome addDirectories(const QStringList &paths);
    void updateDirectory(const AdditionalDirectoryEntry &entry);
    void removeDirectory(const QString &path);
    // Opens the entry's own folder in the file manager when it is an existing folder.
    bool revealDirectory(const AdditionalDirectoryEntry &entry);

    bool openFile(const QString &path);
    bool revealFile(const QString &path);
    // Asks the chat to explain the file: sets the app's pending explain path when the file lies
    // inside the session workspace once links are resolved; otherwise nothing.
    bool explainFile(const QString &path);

Q_SIGNALS:
    void sessionChanged();
    void filesChanged();
    void directoriesChanged();
    void refreshingChanged();
    void loadedChanged();

private:
    void selectionChanged();
    void startCycle();
    QCoro::Task<> cycle(quint64 number, QString sessionId);
    QCoro::Task<> list(quint64 number, QString sessionId);
    void setFiles(const QList<WorkspaceFile> &files);
    void readDirectories();
    void setRefreshing(bool refreshing);
    void setLoaded(bool loaded);

    AppViewModel &m_app;
    const WorkspaceManager &m_workspace;
    FileOpener &m_fileOpener;
    SessionSettingsViewModel *m_settings; // a child
    RefreshCycle *m_cycle; // a child
    std::optional<QString> m_sessionId;
    QList<WorkspaceFile> m_files;
    QList<AdditionalDirectoryEntry> m_directories;
    bool m_isRefreshing = false;
    bool m_hasLoaded = false;
    bool m_hasReadDirectories = false;
    quint64 m_cycleNumber = 0; // of the newest cycle started
    bool m_cycling = false; // the newest cycle has not ended
    quint64 m_listNumber = 0; // of the newest listing started
};
