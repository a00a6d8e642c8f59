/*
 * Holds the selected session's workspace listing and additional directories for the panel,
 * refreshed by a RefreshCycle that calls startCycle and is given m_cycling as its busy test. A
 * cycle first loads the session's settings in the background, then reads the directories and lists
 * the workspace. Two counters, m_cycleNumber and m_listNumber, let a coroutine that resumes tell
 * whether a newer cycle or listing has started; only the newest one writes state, and files land
 * only for the session still selected. Directory edits reload the settings synchronously, apply
 * the change, then re-read the list so directoriesChanged fires.
 */
#include "ui/panels/WorkspacePanelViewModel.h"

#include "app/AppViewModel.h"
#include "common/Detach.h"
#include "common/Logging.h"
#include "connectors/WorkspaceManager.h"
#include "platform/FileOpener.h"
#include "ui/chat/ChatOpener.h"
#include "ui/panels/RefreshCycle.h"
#include "ui/sessions/SessionSettingsViewModel.h"

#include <QFileInfo>
#include <QPointer>

COLLOQUIN_LOG(lcWorkspacePanel, "WorkspacePanel")

WorkspacePanelViewModel::WorkspacePanelViewModel(AppViewModel &app, DatabaseManager &storage,
    const WorkspaceManager &workspace, FileOpener &files, std::chrono::milliseconds refreshInterval,
    QObject *parent)
    : QObject(parent)
    , m_app(app)
    , m_workspace(workspace)
    , m_fileOpener(files)
    , m_settings(new SessionSettingsViewModel(storage, this))
    , m_cycle(new RefreshCycle(
          refreshInterval, [this] { startCycle(); }, [this] { return m_cycling; }, this))
{
    // Nothing is cleared here because the state starts empty; later selection changes go through
    // selectionChanged.
    connect(
        &m_app, &AppViewModel::selectedSessionIdChanged, this, &WorkspacePanelViewModel::selectionChanged);
    m_sessionId = m_app.selectedSessionId();
}

WorkspacePanelViewModel::~WorkspacePanelViewModel() = default;

QString WorkspacePanelViewModel::workspacePath() const
{
    return m_sessionId ? m_workspace.sessionFolder(*m_sessionId) : QString();
}

void WorkspacePanelViewModel::setActive(bool active)
{
    m_cycle->setActive(active);
}

void WorkspacePanelViewModel::selectionChanged()
{
    m_sessionId = m_app.selectedSessionId();
    // The other session's entries go at once; the empty states wait for the first reload.
    setFiles({});
    // Emits only when the visible state changes: either there is a list to drop, or a finished
    // read whose empty state must go back to waiting.
    if (!m_directories.isEmpty() || m_hasReadDirectories) {
        m_directories.clear();
        m_hasReadDirectories = false;
        Q_EMIT directoriesChanged();
    }
    setLoaded(false);
    Q_EMIT sessionChanged();
    m_cycle->restart();
}

void WorkspacePanelViewModel::startCycle()
{
    // Bumping the number makes any earlier cycle still suspended stop at its next check.
    const quint64 number = ++m_cycleNumber;
    // With no session nothing is read; the files are marked loaded so nothing waits on a listing
    // that will never run.
    if (!m_sessionId) {
        m_cycling = false;
        setFiles({});
        setLoaded(true);
        return;
    }
    m_cycling = true;
    detach(cycle(number, *m_sessionId), lcWorkspacePanel(), QStringLiteral("reload the workspace panel"));
}

QCoro::Task<> WorkspacePanelViewModel::cycle(quint64 number, QString sessionId)
{
    // After each co_await, both the pointer (the model may be gone) and the cycle number (a newer
    // cycle may have started) must be checked before touching members.
    const QPointer<WorkspacePanelViewModel> self(this);
    co_await m_settings->loadInBackground(sessionId);
    if (!self || number != m_cycleNumber)
        co_return;
    readDirectories();
    // The listing draws its number from the counter refreshFiles also uses, so whichever of a
    // cycle's listing and a Refresh press started last is the one that lands.
    co_await list(++m_listNumber, sessionId);
    // Only the newest cycle clears the flag; an older one ending must not mark a newer, still
    // running cycle as done.
    if (self && number == m_cycleNumber)
        m_cycling = false;
}

void WorkspacePanelViewModel::refreshFiles()
{
    if (!m_sessionId) {
        setFiles({});
        return;
    }
    detach(list(++m_listNumber, *m_sessionId), lcWorkspacePanel(), QStringLiteral("list the workspace"));
}

QCoro::Task<> WorkspacePanelViewModel::list(quint64 number, QString sessionId)
{
    const QPointer<WorkspacePanelViewModel> self(this);
    setRefreshing(true);
    const QList<WorkspaceFile> files = co_await m_workspace.listAllFiles(sessionId);
    // The flag stays on here because the newer listing set it and will clear it.
    if (!self || number != m_listNumber)
        co_return; // a later listing lands instead
    setRefreshing(false);
    // selectionChanged does not bump m_listNumber, so an old session's listing can still be the
    // newest. For example, listing #3 starts for A and B is selected before it returns: #3 clears
    // refreshing, but A's files are dropped.
    if (m_sessionId != sessionId)
        co_return;
    setFiles(files);
    setLoaded(true);
}

void WorkspacePanelViewModel::setFiles(const QList<WorkspaceFile> &files)
{
    if (m_files == files)
        return;
    m_files = files;
    Q_EMIT filesChanged();
}

void WorkspacePanelViewModel::readDirectories()
{
    const QList<AdditionalDirectoryEntry> directories = m_settings->additionalDirectories();
    // A first read always emits, even of an empty list, so the directories' empty state can
    // appear.
    if (directories == m_directories && m_hasReadDirectories)
        return;
    m_hasReadDirectories = true;
    m_directories = directories;
    Q_EMIT directoriesChanged();
}

void WorkspacePanelViewModel::setRefreshing(bool refreshing)
{
    if (m_isRefreshing == refreshing)
        return;
    m_isRefreshing = refreshing;
    Q_EMIT refreshingChanged();
}

void WorkspacePanelViewModel::setLoaded(bool loaded)
{
    if (m_hasLoaded == loaded)
        return;
    m_hasLoaded = loaded;
    Q_EMIT loadedChanged();
}

WorkspacePanelViewModel::AddOutcome WorkspacePanelViewModel::addDirectories(const QStringList &paths)
{
    AddOutcome outcome;
    if (!m_sessionId)
        return outcome;
    // Read afresh first: a change made elsewhere since the last cycle is kept.
    m_settings->load(*m_sessionId);
    for (const QString &path : paths) {
        if (const std::optional<QString> refusal
            = m_settings->addAdditionalDirectory({path, QString(), true})) {
            outcome.refusals.append(*refusal);
            continue;
        }
        // A folder already listed opens with what is stored for it, so saving keeps its label.
        for (const AdditionalDirectoryEntry &stored : m_settings->additionalDirectories()) {
            if (stored.path == path)
                outcome.editorEntry = stored;
        }
    }
    // Read once after all adds, so the view gets one directoriesChanged for the batch.
    readDirectories();
    return outcome;
}

void WorkspacePanelViewModel::updateDirectory(const AdditionalDirectoryEntry &entry)
{
    if (!m_sessionId)
        return;
    m_settings->load(*m_sessionId);
    m_settings->updateAdditionalDirectory(entry);
    readDirectories();
}

void WorkspacePanelViewModel::removeDirectory(const QString &path)
{
    if (!m_sessionId)
        return;
    m_settings->load(*m_sessionId);
    m_settings->removeAdditionalDirectory(path);
    readDirectories();
}

bool WorkspacePanelViewModel::revealDirectory(const AdditionalDirectoryEntry &entry)
{
    // The user's own folder: shown as it is when it still is a folder.
    if (!QFileInfo(entry.path).isDir())
        return false;
    return m_fileOpener.openFile(entry.path);
}

bool WorkspacePanelViewModel::openFile(const QString &path)
{
    return ChatOpener::openWorkspaceFile(m_fileOpener, path, workspacePath());
}

bool WorkspacePanelViewModel::revealFile(const QString &path)
{
    return ChatOpener::revealWorkspaceFile(m_fileOpener, path, workspacePath());
}

bool WorkspacePanelViewModel::explainFile(const QString &path)
{
    // A link an agent left in the workspace must not send a file from elsewhere to the models.
    if (ChatOpener::resolveInside(path, {workspacePath()}).isEmpty())
        return false;
    // Only records the path on the app and reports success.
    m_app.setPendingExplainFilePath(path);
    return true;
}
