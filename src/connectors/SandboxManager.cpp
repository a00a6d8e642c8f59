/*
 * Prepares the folders the tools run in, all under the application's data folder: a private agents
 * home holding each tool's configuration and credentials, one git-initialised workspace per
 * session, and throwaway ephemeral folders. Git setup and tree removal run on worker threads
 * through QtConcurrent and are awaited as coroutines. `m_preparing` lets callers for the same
 * session share one git run, and `m_initializedWorkspaces` skips the checks once a workspace is
 * ready. Sign-in writes a bash script into a private folder and hands it to the terminal launcher;
 * `isAuthenticated` later judges the result by the credential file's size.
 */
#include "connectors/SandboxManager.h"

#include "common/Detach.h"
#include "common/Id.h"
#include "common/Logging.h"
#include "connectors/CLIAdapter.h"
#include "connectors/SandboxError.h"
#include "model/CLITool.h"
#include "platform/AppPaths.h"
#include "platform/LoginShell.h"
#include "platform/PrivateFolder.h"
#include "platform/TerminalLauncher.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent>

#include <algorithm>

COLLOQUIN_DECLARE_LOG(lcSandboxManager)
COLLOQUIN_LOG(lcSandboxManager, "SandboxManager")

namespace {

// Passed as the GIT_AUTHOR_* and GIT_COMMITTER_* variables, which git prefers over any configured
// identity, so the commit does not depend on the user having set a name or email.
constexpr char kGitAuthorName[] = "Colloquin";
constexpr char kGitAuthorEmail[] = "noreply@colloquin.invalid";

// Runs on a worker thread; true when git ran to its end in time. Signing and hooks from the
// user's own git configuration must not stop (or slow) the empty "init" commit.
bool runGit(const QString &program, const QStringList &args, const QString &folder,
    const QProcessEnvironment &environment, int timeoutMs, QString *error)
{
    QProcess git;
    git.setProgram(program);
    // Git takes `-c` only before the subcommand, so the override is put ahead of `args`.
    git.setArguments(QStringList {QStringLiteral("-c"), QStringLiteral("commit.gpgsign=false")} + args);
    git.setWorkingDirectory(folder);
    git.setProcessEnvironment(environment);
    git.setStandardInputFile(QProcess::nullDevice());
    git.setStandardOutputFile(QProcess::nullDevice());
    git.setStandardErrorFile(QProcess::nullDevice());
    git.start();
    // The timeout applies to starting and to finishing separately, so the worst case is about
    // twice the timeout plus the one second after the kill.
    if (!git.waitForStarted(timeoutMs)) {
        *error = git.errorString();
        return false;
    }
    if (!git.waitForFinished(timeoutMs)) {
        // The wait after the kill lets the killed git be reaped before the QProcess goes out of
        // scope.
        git.kill();
        git.waitForFinished(1000);
        *error = QStringLiteral("git did not finish within %1 ms").arg(timeoutMs);
        return false;
    }
    return true;
}

void makeFallbackStructure(const QString &folder)
{
    const QString git = folder + QStringLiteral("/.git");
    // Each mkpath also makes the missing parents, so `.git` and `.git/refs` come into being here
    // too.
    for (const char *sub : {"/objects", "/refs/heads", "/refs/tags"})
        QDir().mkpath(git + QLatin1String(sub));
    // The HEAD names the same `main` branch that `init -b main` would create. A HEAD that cannot
    // be opened is skipped without a message.
    QSaveFile head(git + QStringLiteral("/HEAD"));
    if (head.open(QIODevice::WriteOnly)) {
        head.write("ref: refs/heads/main\n");
        head.commit();
    }
}

// The variables that point git at a repository other than the one in its working folder (the
// list of `git rev-parse --local-env-vars`). Inherited from a shell inside some other repository
// or one of its hooks, they would make the "init" commit land in that repository.
const char *const kGitRepositoryVariables[] = {
    "GIT_ALTERNATE_OBJECT_DIRECTORIES",
    "GIT_CONFIG",
    "GIT_CONFIG_PARAMETERS",
    "GIT_CONFIG_COUNT",
    "GIT_OBJECT_DIRECTORY",
    "GIT_DIR",
    "GIT_WORK_TREE",
    "GIT_IMPLICIT_WORK_TREE",
    "GIT_GRAFT_FILE",
    "GIT_INDEX_FILE",
    "GIT_NO_REPLACE_OBJECTS",
    "GIT_REPLACE_REF_BASE",
    "GIT_PREFIX",
    "GIT_SHALLOW_FILE",
    "GIT_COMMON_DIR",
};

void initialiseRepository(const QString &program, const QString &folder, int timeoutMs)
{
    // The application's own environment, minus only the redirecting variables, so git still finds
    // its usual settings.
    QProcessEnvironment inherited = QProcessEnvironment::systemEnvironment();
    for (const char *name : kGitRepositoryVariables)
        inherited.remove(QLatin1String(name));
    QString error;
    if (!runGit(program, {QStringLiteral("init"), QStringLiteral("-b"), QStringLiteral("main")}, folder,
            inherited, timeoutMs, &error)) {
        qCCritical(lcSandboxManager).noquote()
            << QStringLiteral("git init failed, falling back to manual structure: %1").arg(error);
        // This covers a git that could not start and one that ran past the timeout; the folder
        // then has a repository layout but no commit.
        makeFallbackStructure(folder);
        return;
    }
    // The commit step is reached only after init succeeded, so the folder has a repository for it
    // to land in.
    QProcessEnvironment author = inherited;
    author.insert(QStringLiteral("GIT_AUTHOR_NAME"), QLatin1String(kGitAuthorName));
    author.insert(QStringLiteral("GIT_COMMITTER_NAME"), QLatin1String(kGitAuthorName));
    author.insert(QStringLiteral("GIT_AUTHOR_EMAIL"), QLatin1String(kGitAuthorEmail));
    author.insert(QStringLiteral("GIT_COMMITTER_EMAIL"), QLatin1String(kGitAuthorEmail));
    // Without the first commit the repository is still usable; its failure is not reported.
    runGit(program,
        {QStringLiteral("commit"), QStringLiteral("--allow-empty"), QStringLiteral("--no-verify"),
            QStringLiteral("-m"), QStringLiteral("init")},
        folder, author, timeoutMs, &error);
}

// Removes a folder tree. A symbolic link is removed itself, never what it points at.
void removeTree(const QString &path)
{
    // The link test comes first because isDir follows links: a link to a folder would otherwise be
    // emptied through its target.
    const QFileInfo info(path);
    if (info.isSymLink()) {
        QFile::remove(path);
        return;
    }
    // A plain file or a missing path is left as it is.
    if (info.isDir())
        QDir(path).removeRecursively();
}

// Makes (or checks) a folder that only this user may enter. False, with `error` set, when the
// path exists as something else or belongs to someone else.
QString defaultGitProgram()
{
    // Searches PATH. When PATH has no git the fixed path is used, and a missing program then shows
    // up as a failed start in runGit, which leads to the fallback structure.
    const QString found = QStandardPaths::findExecutable(QStringLiteral("git"));
    return found.isEmpty() ? QStringLiteral("/usr/bin/git") : found;
}

// The private home the tools that need the app's own sign-in keep it in.
QString agentsHomeFolder()
{
    // The same path as `m_agentsHomeDir`, built without an instance and without creating anything,
    // so the credential check never makes folders.
    return AppPaths::dataFolder() + QStringLiteral("/.agentshome");
}

QString credentialFile(const QString &agentsHome, const QString &command)
{
    const CLITool *tool = CLITool::find(command);
    // Unknown tools and tools without sign-in get an empty path, which isAuthenticated counts as
    // signed in.
    if (!tool || !tool->needsSignIn())
        return {};
    return agentsHome + QLatin1Char('/') + tool->credentialFile;
}

} // namespace

SandboxManager::SandboxManager(std::shared_ptr<TerminalLauncher> terminal, QString gitProgram,
    std::chrono::milliseconds gitTimeout, QObject *parent)
    : QObject(parent)
    , m_terminal(std::move(terminal))
    , m_gitProgram(gitProgram.isEmpty() ? defaultGitProgram() : std::move(gitProgram))
    , m_gitTimeout(gitTimeout)
    , m_baseDir(AppPaths::dataFolder() + QStringLiteral("/sandboxes"))
    , m_agentsHomeDir(agentsHomeFolder())
{
}

SandboxManager::~SandboxManager() = default;

SandboxManager &SandboxManager::shared()
{
    // Created on first call and never deleted, so it stays valid however late other code reaches
    // it; a function-local static is initialised only once, even when several threads call.
    static SandboxManager *instance = new SandboxManager(std::make_shared<TerminalLauncher>());
    return *instance;
}

bool SandboxManager::isPlainName(const QString &name)
{
    // Rejects anything that could leave the base folder or name it. For example, "a/b" and "../x"
    // contain a slash, and "." and ".." are refused outright.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0))
        && name != QLatin1String(".") && name != QLatin1String("..");
}

QString SandboxManager::ensureAgentsHome()
{
    // Once set the flag is never cleared, and the folder creation results are not checked, so the
    // folders are made at most once per manager.
    if (m_isAgentsHomeReady)
        return m_agentsHomeDir;
    // The tools keep their credentials here.
    for (const CLITool &tool : CLITool::all()) {
        if (!tool.configFolder.isEmpty())
            PrivateFolder::makePath(m_agentsHomeDir + QLatin1Char('/') + tool.configFolder, m_agentsHomeDir);
    }
    m_isAgentsHomeReady = true;
    qCInfo(lcSandboxManager).noquote() << QStringLiteral("Agents home ready: %1").arg(m_agentsHomeDir);
    return m_agentsHomeDir;
}

QHash<QString, QString> SandboxManager::environment(const QString &command)
{
    // Called for the side effect of making the home even when the tool gets no variable.
    const QString home = ensureAgentsHome();
    const CLITool *tool = CLITool::find(command);
    if (!tool || tool->homeVariable.isEmpty())
        return {};
    if (!tool->trustFile.isEmpty())
        ensureFolderTrust(tool->trustFile);
    // With `homeIsConfigFolder` set and a `configFolder` of "cfg", the variable points at
    // "<home>/cfg"; otherwise it points at the agents home itself.
    return {{tool->homeVariable, tool->homeIsConfigFolder ? home + QLatin1Char('/') + tool->configFolder : home}};
}

void SandboxManager::ensureFolderTrust(const QString &trustFile)
{
    const QString path = ensureAgentsHome() + QLatin1Char('/') + trustFile;
    PrivateFolder::makePath(QFileInfo(path).path());
    const QString trust = QStringLiteral("TRUST_FOLDER");

    QJsonObject entries;
    QFile existing(path);
    // A missing file starts from an empty object and is written fresh below.
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly)) {
            qCWarning(lcSandboxManager).noquote()
                << QStringLiteral("Cannot read %1: %2").arg(path, existing.errorString());
            // An unreadable file is left untouched rather than replaced with only this entry.
            return;
        }
        const QByteArray bytes = existing.readAll();
        existing.close();
        QJsonParseError error {};
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        if (error.error == QJsonParseError::NoError && document.isObject()) {
            entries = document.object();
            // An existing entry with the right value means there is nothing to write, so the file
            // keeps its content and time.
            if (entries.value(m_baseDir) == QJsonValue(trust))
                return;
        } else {
            // Malformed content moves aside to "<path>.bad", replacing an earlier one. The file is
            // then rebuilt holding only the sandboxes entry.
            const QString bad = path + QStringLiteral(".bad");
            QFile::remove(bad);
            QFile::rename(path, bad);
            qCWarning(lcSandboxManager).noquote()
                << QStringLiteral("Trust file was not a JSON object; moved it to %1").arg(bad);
        }
    }
    // The key is the sandboxes base folder, not a single workspace, so one entry serves every
    // session folder below it.
    entries.insert(m_baseDir, trust);

    QSaveFile out(path);
    // QSaveFile writes to a temporary file and replaces the real one only on commit. The chain
    // stops at the first failing step, so a partial write never replaces the old file.
    const bool written = out.open(QIODevice::WriteOnly)
        && out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && out.write(QJsonDocument(entries).toJson(QJsonDocument::Indented)) >= 0 && out.commit();
    if (!written)
        qCWarning(lcSandboxManager).noquote()
            << QStringLiteral("Cannot write %1: %2").arg(path, out.errorString());
}

QString SandboxManager::authScriptFolder()
{
    return PrivateFolder::runtime(AppPaths::dataFolder() + QStringLiteral("/auth-scripts"));
}

QString SandboxManager::scriptText(const QString &command, const QString &toolPath,
    const QHash<QString, QString> &env, const QString &home) const
{
    // Everything that comes from outside (paths, values) is one single-quoted shell word.
    QStringList names = env.keys();
    // Sorted so the same environment always gives the same script text, whatever order the hash
    // keeps.
    std::sort(names.begin(), names.end());
    QStringList exports;
    for (const QString &name : std::as_const(names))
        exports.append(
            QStringLiteral("export ") + name + QLatin1Char('=') + LoginShell::quote(env.value(name)));
    const QString tool = LoginShell::quote(toolPath);

    // `$AUTH_FILE` must be set by the lines before this check. More than 10 bytes counts as
    // success, the same threshold isAuthenticated uses. On failure the script waits for a key so
    // the user can read the output; `read -n` needs bash, which the first line asks for.
    const QStringList resultCheck {
        QStringLiteral(
            "if [ -f \"$AUTH_FILE\" ] && [ \"$(wc -c < \"$AUTH_FILE\" 2>/dev/null)\" -gt 10 ]; then"),
        QStringLiteral("    echo \"\""),
        QStringLiteral("    echo \"") + tr("認証が完了しました。アプリに戻ってください。") + QLatin1Char('"'),
        QStringLiteral("    sleep 2"),
        QStringLiteral("    exit 0"),
        QStringLiteral("else"),
        QStringLiteral("    echo \"\""),
        QStringLiteral("    echo \"") + tr("認証に失敗しました。再度お試しください。") + QLatin1Char('"'),
        QStringLiteral("    read -n 1 -s -r -p \"Press any key to close...\""),
        QStringLiteral("    exit 1"),
        QStringLiteral("fi"),
    };

    const CLITool *signIn = CLITool::find(command);
    QStringList lines {
        QStringLiteral("#!/bin/bash"),
        QStringLiteral("# Colloquin — ") + command + QStringLiteral(" auth setup"),
        QString(),
        exports.join(QLatin1Char('\n')),
        QStringLiteral("cd ") + LoginShell::quote(home),
        QString(),
    };
    // A command with no tool entry gets only the header and the check; openAuthTerminal rejects
    // such commands before this is reached.
    if (signIn)
        lines.append(CLIAdapter::forType(signIn->adapter).signInSteps(tool));
    lines.append(resultCheck);
    return lines.join(QLatin1Char('\n'));
}

AuthScript SandboxManager::openAuthTerminal(const QString &toolPath, const QString &command)
{
    const CLITool *tool = CLITool::find(command);
    // Checked before anything is written, so an unsupported tool leaves no script or folders
    // behind.
    if (!tool || !tool->needsSignIn())
        throw SandboxError::authNotSupported(command);
    // environment() also makes the agents home and, where the tool has one, its trust file.
    const QHash<QString, QString> env = environment(command);
    const QString home = ensureAgentsHome();
    const QString text = scriptText(command, toolPath, env, home);

    // A private folder rather than the shared temporary one: nobody else can swap the script
    // between writing and running it.
    const QString folder = authScriptFolder();
    QString error;
    if (!PrivateFolder::ensure(folder, &error))
        throw SandboxError::scriptNotWritten(folder, error);
    // One script per command, replaced on each call.
    const QString path = folder + QStringLiteral("/colloquin-auth-") + command + QStringLiteral(".command");

    QSaveFile file(path);
    // The whole script appears at its path only on commit, never half written.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw SandboxError::scriptNotWritten(path, file.errorString());
    if (!QFile::setPermissions(path,
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                | QFile::ReadOther | QFile::ExeOther))
        throw SandboxError::scriptNotWritten(path, QStringLiteral("cannot make it executable"));

    AuthScript script;
    script.path = path;
    // To be pasted into the user's own terminal, which most likely runs their login shell.
    script.command = LoginShell::quoteFor(LoginShell::program(), path);
    // False when there is no launcher or it cannot open the script; `command` is filled in either
    // way, so the user can run it by hand.
    script.openedInTerminal = m_terminal && m_terminal->open(path);
    qCInfo(lcSandboxManager).noquote()
        << QStringLiteral("Opened auth terminal for %1: %2").arg(command, path);
    return script;
}

QCoro::Task<QString> SandboxManager::sessionWorkspace(QString sessionId)
{
    if (!isPlainName(sessionId))
        throw SandboxError::invalidSessionId(sessionId);
    const QString path = m_baseDir + QLatin1Char('/') + sessionId;
    // Checked before makePath, which would otherwise make every path look old.
    const bool isNew = !QFileInfo::exists(path);
    // Every time: a workspace an earlier version made is closed to others when next used.
    PrivateFolder::makePath(path, m_baseDir);
    if (isNew)
        qCInfo(lcSandboxManager).noquote() << QStringLiteral("Created session workspace: %1").arg(path);
    // Fast path: this manager already saw the workspace ready, so no file check and no git run are
    // needed.
    if (m_initializedWorkspaces.contains(sessionId))
        co_return path;

    // When nothing is running for the session, the default future taken here is replaced just
    // below.
    QFuture<void> preparing = m_preparing.value(sessionId);
    if (!m_preparing.contains(sessionId)) {
        // An existing `.git` counts as initialised without running git, for example a workspace
        // from an earlier run of the application.
        if (QFileInfo::exists(path + QStringLiteral("/.git"))) {
            m_initializedWorkspaces.insert(sessionId);
            co_return path;
        }
        // Runs on a worker thread; the timeout is passed on in milliseconds.
        preparing = QtConcurrent::run(initialiseRepository, m_gitProgram, path, int(m_gitTimeout.count()));
        m_preparing.insert(sessionId, preparing);
    }
    // A second caller for the same session waits for the same git run instead of starting one.
    QPointer<SandboxManager> self(this);
    co_await preparing;
    // The guard keeps a manager destroyed during the git run from being touched; the path is still
    // returned.
    if (self) {
        // Both waiting callers may reach this step; removing an absent key and inserting a
        // duplicate are both harmless.
        m_preparing.remove(sessionId);
        m_initializedWorkspaces.insert(sessionId);
    }
    co_return path;
}

QCoro::Task<> SandboxManager::removeSessionSandbox(QString sessionId)
{
    // The plain-name rule is what keeps this from ever removing the sandboxes folder itself
    // or anything beside it.
    if (!isPlainName(sessionId))
        throw SandboxError::invalidSessionId(sessionId);
    const QString path = m_baseDir + QLatin1Char('/') + sessionId;
    // Forgotten before removal, so a later sessionWorkspace for the same id checks for `.git`
    // again and rebuilds the repository.
    m_initializedWorkspaces.remove(sessionId);
    // The tree is removed on a worker thread; a path that does not exist is left alone.
    QFuture<void> removal = QtConcurrent::run(removeTree, path);
    co_await removal;
    qCInfo(lcSandboxManager).noquote() << QStringLiteral("Cleaned up sandbox for session: %1").arg(sessionId);
}

void SandboxManager::removeSessionWorkspace(const QString &sessionId) noexcept
{
    // Being noexcept, it logs a bad id instead of throwing the error that removeSessionSandbox
    // would raise.
    if (!isPlainName(sessionId)) {
        qCWarning(lcSandboxManager).noquote()
            << QStringLiteral("Refusing to remove the workspace of session '%1'").arg(sessionId);
        return;
    }
    // The session repository calls this from whichever thread deleted the rows (a worker when
    // the session list deletes); the removal touches this object's members, so it runs on this
    // object's thread: at once when called there, queued otherwise.
    QMetaObject::invokeMethod(
        this,
        [this, sessionId] {
            detach(removeSessionSandbox(sessionId), lcSandboxManager(),
                QStringLiteral("Removing a session workspace"));
        },
        Qt::AutoConnection);
}

QString SandboxManager::createEphemeralDirectory()
{
    // Each call gets a fresh id, so two callers never share a folder.
    const QString path = m_baseDir + QStringLiteral("/_ephemeral/") + newId();
    PrivateFolder::makePath(path, m_baseDir);
    return path;
}

QCoro::Task<> SandboxManager::removeEphemeralDirectory(QString path)
{
    const QString prefix = m_baseDir + QStringLiteral("/_ephemeral/");
    // Accepts only a direct child of the ephemeral folder; "<base>/_ephemeral/a/b" leaves "a/b"
    // and ".." are both refused, and the call then does nothing.
    if (!path.startsWith(prefix) || !isPlainName(path.mid(prefix.size())))
        co_return;
    QFuture<void> removal = QtConcurrent::run(removeTree, path);
    co_await removal;
}

QCoro::Task<> SandboxManager::removeAllEphemeralDirectories()
{
    const QString folder = m_baseDir + QStringLiteral("/_ephemeral");
    // No ephemeral folder means nothing to do and nothing to log.
    if (!QFileInfo::exists(folder))
        co_return;
    QFuture<void> removal = QtConcurrent::run(removeTree, folder);
    co_await removal;
    qCInfo(lcSandboxManager).noquote() << QStringLiteral("Cleaned up ephemeral directories");
}

bool SandboxManager::isAuthenticated(const QString &command, ConnectorType type)
{
    // API connectors need no sign-in, so they always count as signed in.
    if (type == ConnectorType::api)
        return true;
    const QString file = credentialFile(agentsHomeFolder(), command);
    if (file.isEmpty())
        return true;
    const QFileInfo info(file);
    // More than 10 bytes, as in the sign-in script's check; for example, a 2-byte "{}" file does
    // not count as signed in.
    return info.isFile() && info.isReadable() && info.size() > 10;
}
