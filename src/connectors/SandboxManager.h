#pragma once

#include "connectors/AuthScript.h"
#include "model/ConnectorEnums.h"
#include "storage/SessionWorkspaceRemover.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <memory>

class TerminalLauncher;

// Owns the folders the command-line tools work in: one workspace per session (a git
// repository), short-lived ephemeral folders, and the private home that keeps the codex and
// gemini sign-ins apart from the user's own. Writes the sign-in scripts and tells whether a tool
// is signed in. Lives on the GUI thread; git and folder removal run on worker threads.
class SandboxManager final : public QObject, public SessionWorkspaceRemover
{
    Q_OBJECT

public:
    // `gitProgram` empty: git as found on PATH, else /usr/bin/git.
    explicit SandboxManager(std::shared_ptr<TerminalLauncher> terminal, QString gitProgram = {},
        std::chrono::milliseconds gitTimeout = std::chrono::seconds(30), QObject *parent = nullptr);
    ~SandboxManager() override;

    // The application's instance, made on first use and never destroyed.
    static SandboxManager &shared();

    const QString &baseDir() const { return m_baseDir; }
    const QString &agentsHomeDir() const { return m_agentsHomeDir; }

    // Creates the tools' folders in the agents home on first use, each and the agents home only
    // this user may enter (mode 0700, tightened when looser); returns the agents home.
    QString ensureAgentsHome();

    // The variable that points a tool at the agents home (its CLITool::homeVariable); empty for
    // other tools. Prepares the agents home in every case, and for a tool with a trust file its
    // trust of the sandboxes folder (see ensureFolderTrust).
    QHash<QString, QString> environment(const QString &command);

    // A tool with a trust file refuses to run in a folder it does not trust. Keeps the entry
    // "<sandboxes folder>": "TRUST_FOLDER" (which covers every workspace and ephemeral folder)
    // in `trustFile` (relative to the agents home), keeping every other entry. A file that is
    // not a JSON object is renamed to "<name>.bad" and replaced. Written atomically,
    // owner-only; a write failure is logged.
    void ensureFolderTrust(const QString &trustFile);

    // Writes the sign-in script of `command` (a tool that needs the app's own sign-in) that runs `toolPath`, into a
    // folder only this user can read, and opens it in a terminal. Throws SandboxError:
    // authNotSupported for other commands (nothing is written), scriptNotWritten when the
    // script or its folder cannot be made.
    AuthScript openAuthTerminal(const QString &toolPath, const QString &command);

    // The folder sign-in scripts go to: $XDG_RUNTIME_DIR/colloquin, else the app data folder's
    // "auth-scripts"; mode 0700. Not created here.
    static QString authScriptFolder();

    // The session's workspace, made on first use and made a git repository (or the fallback
    // structure when git cannot run) the first time this process sees it. It and the sandboxes
    // folder are made (or on every call tightened to) mode 0700, as the tools' instruction
    // files, notes and copies of attachments are kept there. Throws
    // SandboxError::invalidSessionId for an id that is not a plain folder name.
    QCoro::Task<QString> sessionWorkspace(QString sessionId);

    // Deletes the session's workspace with its content. Throws SandboxError::invalidSessionId
    // for an id that is not a plain folder name; deletion errors are ignored.
    QCoro::Task<> removeSessionSandbox(QString sessionId);
    // The session repository's hook, callable from any thread: removes the workspace in the
    // background, from this object's thread.
    void removeSessionWorkspace(const QString &sessionId) noexcept override;

    // A new empty folder under "_ephemeral" for one run; only this user may enter it, or the
    // folders it is in.
    QString createEphemeralDirectory();
    // Deletes `path` only when it is a folder directly under "_ephemeral".
    QCoro::Task<> removeEphemeralDirectory(QString path);
    // Deletes every ephemeral folder, such as those a crash left behind.
    QCoro::Task<> removeAllEphemeralDirectories();

    // Whether the tool is ready to use: always for API connectors and tools without the app's
    // own sign-in; for those, when their credential file holds more than 10 bytes. Reads
    // the disk directly, from any thread, and creates nothing.
    static bool isAuthenticated(const QString &command, ConnectorType type);

    // Not empty, no "/", not "." or "..": a name that stays inside the folder it is put in.
    static bool isPlainName(const QString &name);

private:
    QString scriptText(const QString &command, const QString &toolPath, const QHash<QString, QString> &env,
        const QString &home) const;

    std::shared_ptr<TerminalLauncher> m_terminal;
    QString m_gitProgram;
    std::chrono::milliseconds m_gitTimeout;
    QString m_baseDir;
    QString m_agentsHomeDir;
    bool m_isAgentsHomeReady = false;
    QSet<QString> m_initializedWorkspaces;
    QHash<QString, QFuture<void>> m_preparing; // sessions whose repository is being made
};
