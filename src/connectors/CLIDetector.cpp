#include "connectors/CLIDetector.h"

#include "clients/HttpExchange.h"
#include "clients/JsonReading.h"
#include "common/Error.h"
#include "common/Logging.h"
#include "common/Text.h"
#include "common/TimeFormat.h"
#include "connectors/ProcessRun.h"
#include "model/CLITool.h"
#include "platform/LoginShell.h"
#include "platform/ToolFolders.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <csignal>
#include <mutex>

COLLOQUIN_LOG(lcCLIDetector, "CLIDetector")

namespace {

constexpr std::chrono::milliseconds kProbeLimit {2000};

struct ProcessOutput
{
    QByteArray standardOutput;
    bool started = false;
    bool finished = false;
    QString error;
};

// The process groups of the detection runs in flight, so that quitting can end them: the
// application waits for its worker threads on the way out, and a hung tool would otherwise hold
// the quit up for as long as its time limits allow.
struct RunningDetections
{
    std::mutex lock;
    QSet<qint64> groups;
    bool aborted = false;
};

RunningDetections &runningDetections()
{
    static RunningDetections running;
    return running;
}

// Runs a program to its end or to `limit`, whichever comes first. Standard input is the null
// device so a tool that reads it cannot wait for ever; standard error is discarded.
// The program leads a process group of its own: a login shell or a Node tool that hangs has
// children of its own (the shell's warm-up run of the tool, for one), and stopping only the
// program would leave them running.
ProcessOutput runToEnd(const QString &program, const QStringList &arguments, std::chrono::milliseconds limit)
{
    ProcessOutput out;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    ProcessRun::leadOwnGroup(process);
    RunningDetections &running = runningDetections();
    {
        const std::lock_guard guard(running.lock);
        if (running.aborted) {
            out.error = QStringLiteral("detection was stopped");
            return out;
        }
    }
    process.start();
    if (!process.waitForStarted(static_cast<int>(limit.count()))) {
        out.error = process.errorString();
        return out;
    }
    out.started = true;
    const qint64 pid = process.processId();
    {
        const std::lock_guard guard(running.lock);
        if (running.aborted)
            ::kill(static_cast<pid_t>(-pid), SIGKILL);
        else
            running.groups.insert(pid);
    }
    const auto forget = qScopeGuard([&running, pid] {
        const std::lock_guard guard(running.lock);
        running.groups.remove(pid);
    });
    const bool finished = process.waitForFinished(static_cast<int>(limit.count()));
    bool aborted = false;
    {
        const std::lock_guard guard(running.lock);
        aborted = running.aborted;
    }
    if (aborted) {
        // What a stopped run printed is no answer.
        process.waitForFinished(1000);
        return out;
    }
    if (!finished) {
        ::kill(static_cast<pid_t>(-pid), SIGTERM);
        process.waitForFinished(500);
        // Also when the program itself is gone: a child that ignored SIGTERM may outlive it.
        if (process.state() != QProcess::NotRunning || ProcessRun::groupHasLiveMembers(pid))
            ::kill(static_cast<pid_t>(-pid), SIGKILL);
        process.waitForFinished(1000);
        return out;
    }
    out.finished = true;
    out.standardOutput = process.readAllStandardOutput();
    return out;
}

// Looks the command up; when that fails, runs it once (shims of version managers install the
// real executable on first use) and looks again. Every word is single-quoted.
QString lookupScript(const QString &shell, const QString &command)
{
    const QString c = LoginShell::quoteFor(shell, command);
    const QString lookup = QStringLiteral("command -v ") + c + QStringLiteral(" 2>/dev/null");
    const QString warmUp = c + QStringLiteral(" --version >/dev/null 2>&1");
    if (LoginShell::isFish(shell))
        return lookup + QStringLiteral("; or begin; ") + warmUp + QStringLiteral("; ") + lookup
            + QStringLiteral("; end");
    return lookup + QStringLiteral(" || { ") + warmUp + QStringLiteral("; ") + lookup + QStringLiteral("; }");
}

// The async forms are plain functions around this coroutine: GCC 12 destroys a coroutine
// parameter twice when a lambda inside the coroutine captures it.
template<typename T> QCoro::Task<T> awaitResult(QFuture<T> future)
{
    T result = co_await future;
    co_return result;
}

} // namespace

void CLIDetector::abortAll()
{
    RunningDetections &running = runningDetections();
    const std::lock_guard guard(running.lock);
    running.aborted = true;
    for (const qint64 group : std::as_const(running.groups))
        ::kill(static_cast<pid_t>(-group), SIGKILL);
}

CLIDetector::Context CLIDetector::Context::system()
{
    Context context;
    context.shell = LoginShell::program();
    context.searchPath = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    context.fixedFolders = ToolFolders::fixedFolders(QDir::homePath());
    return context;
}

const QList<ConnectorTemplate> &CLIDetector::knownCLIs()
{
    static const QList<ConnectorTemplate> templates = [] {
        QList<ConnectorTemplate> list;
        for (const CLITool &tool : CLITool::all())
            list.append({tool.command, tool.versionArgs, tool.promptFlag, std::nullopt, false});
        return list;
    }();
    return templates;
}

const QHash<QString, QString> &CLIDetector::minimumVersions()
{
    static const QHash<QString, QString> none;
    return none;
}

QList<CLIDetector::LocalAPIServer> CLIDetector::localServers(int ollamaPort, int lmStudioPort)
{
    auto base = [](int port) { return QStringLiteral("http://127.0.0.1:%1/v1").arg(port); };
    return {
        {QStringLiteral("ollama"), QStringLiteral("Ollama"), base(ollamaPort), ollamaPort},
        {QStringLiteral("lmstudio"), QStringLiteral("LM Studio"), base(lmStudioPort), lmStudioPort},
    };
}

QList<Connector> CLIDetector::detectAll(const Context &context)
{
    qCInfo(lcCLIDetector, "Starting full connector detection");
    QList<Connector> found;
    for (const ConnectorTemplate &tool : knownCLIs()) {
        if (auto connector = detect(tool, context))
            found.append(std::move(*connector));
    }
    QStringList commands;
    for (const Connector &c : found)
        commands << c.command;
    qCInfo(lcCLIDetector, "Detection complete. Found %lld connector(s): %s",
        static_cast<long long>(found.size()), qUtf8Printable(commands.join(QStringLiteral(", "))));
    return found;
}

std::optional<Connector> CLIDetector::detect(const ConnectorTemplate &tool, const Context &context)
{
    qCInfo(lcCLIDetector, "Detecting connector: %s", qUtf8Printable(tool.command));
    std::optional<QString> path = findViaLoginShell(tool.command, context);
    if (!path)
        path = findOnSearchPath(tool.command, context);
    if (!path)
        path = findInFallbackPaths(tool.command, context);
    if (!path) {
        qCInfo(lcCLIDetector, "Connector not found: %s", qUtf8Printable(tool.command));
        return std::nullopt;
    }
    qCInfo(lcCLIDetector, "Found %s at %s", qUtf8Printable(tool.command), qUtf8Printable(*path));

    Connector connector;
    connector.command = tool.command;
    connector.path = *path;
    connector.version = readVersion(*path, tool.versionArgs, context);
    connector.promptFlag = tool.promptFlag;
    connector.streamFlag = tool.streamFlag;
    connector.detectedAt = TimeFormat::nowIso();
    connector.connectorType = ConnectorType::cli;
    return connector;
}

QCoro::Task<QList<Connector>> CLIDetector::detectAllAsync(Context context)
{
    return awaitResult(QtConcurrent::run([context] { return detectAll(context); }));
}

QCoro::Task<std::optional<Connector>> CLIDetector::detectAsync(ConnectorTemplate tool, Context context)
{
    return awaitResult(QtConcurrent::run([tool, context] { return detect(tool, context); }));
}

QCoro::Task<std::optional<QString>> CLIDetector::readVersionAsync(
    QString executablePath, QStringList versionArgs, Context context)
{
    return awaitResult(QtConcurrent::run([executablePath, versionArgs, context] {
        return readVersion(executablePath, versionArgs, context);
    }));
}

std::optional<QString> CLIDetector::findViaLoginShell(const QString &command, const Context &context)
{
    if (context.shell.isEmpty())
        return std::nullopt;
    const ProcessOutput out = runToEnd(
        context.shell, LoginShell::arguments(lookupScript(context.shell, command)), context.lookupLimit);
    if (!out.started) {
        qCDebug(lcCLIDetector, "lookup via login shell failed for %s: %s", qUtf8Printable(command),
            qUtf8Printable(out.error));
        return std::nullopt;
    }
    if (!out.finished)
        return std::nullopt;
    // A login profile may print its own lines first; the answer is the last line that names an
    // existing absolute path (a shell function or alias name is no executable).
    const QStringList lines = Text::trimmed(QString::fromUtf8(out.standardOutput)).split(QLatin1Char('\n'));
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = Text::trimmed(*it);
        if (line.startsWith(QLatin1Char('/')) && QFileInfo::exists(line))
            return line;
    }
    return std::nullopt;
}

std::optional<QString> CLIDetector::findOnSearchPath(const QString &command, const Context &context)
{
    for (const QString &folder : context.searchPath) {
        if (!folder.startsWith(QLatin1Char('/')))
            continue; // a relative PATH entry would depend on our own working folder
        const QFileInfo info(QDir(folder).filePath(command));
        if (info.isFile() && info.isExecutable())
            return info.filePath();
    }
    return std::nullopt;
}

std::optional<QString> CLIDetector::findInFallbackPaths(const QString &command, const Context &context)
{
    for (const QString &folder : context.fixedFolders) {
        const QString candidate = QDir(folder).filePath(command);
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<QString> CLIDetector::readVersion(
    const QString &executablePath, const QStringList &versionArgs, const Context &context)
{
    if (auto version = runCapturingOutput(executablePath, versionArgs, context.versionLimit))
        return version;
    if (context.shell.isEmpty())
        return std::nullopt;
    // Through the login shell, for tools that need its environment (a Node version manager's
    // PATH, for example) to start at all.
    QString script = LoginShell::quoteFor(context.shell, executablePath);
    for (const QString &argument : versionArgs)
        script += QLatin1Char(' ') + LoginShell::quoteFor(context.shell, argument);
    return runCapturingOutput(context.shell, LoginShell::arguments(script), context.versionLimit);
}

std::optional<QString> CLIDetector::runCapturingOutput(
    const QString &program, const QStringList &arguments, std::chrono::milliseconds limit)
{
    const ProcessOutput out = runToEnd(program, arguments, limit);
    if (!out.finished)
        return std::nullopt;
    const auto text = Text::strictUtf8(out.standardOutput);
    if (!text)
        return std::nullopt;
    const QString trimmed = Text::trimmed(*text);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QCoro::Task<std::optional<qint64>> CLIDetector::probeLocalServer(
    QNetworkAccessManager *network, LocalAPIServer server)
{
    const QUrl url(server.baseURL + QStringLiteral("/models"), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        co_return std::nullopt;
    HttpRequest request;
    request.url = url;
    request.timeout = kProbeLimit;
    try {
        const HttpResponse response = co_await HttpExchange::perform(network, std::move(request));
        if (response.status != 200)
            co_return std::nullopt;
        const auto models = JsonReading::optionalObjectArray(
            JsonReading::parseObject(response.body), QLatin1String("data"));
        if (!models)
            co_return 0;
        for (const QJsonObject &entry : *models)
            JsonReading::requiredString(entry, QLatin1String("id"));
        co_return models->size();
    } catch (const Error &) {
        // Whatever keeps the server from answering with a model list means it is not there.
        co_return std::nullopt;
    }
}

std::optional<AdapterType> CLIDetector::adapterType(const QString &executablePath)
{
    QString path = executablePath;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return fromRawValue<AdapterType>(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
}

std::optional<CLIDetector::Version> CLIDetector::parseVersion(const QString &text)
{
    // ASCII digits only: a tool's banner may hold other scripts' digits, which are no version.
    // A dotted pair too large to be one (a build number, say) does not hide a later version.
    const QRegularExpression pattern(QStringLiteral("([0-9]+)\\.([0-9]+)(?:\\.([0-9]+))?"));
    QRegularExpressionMatchIterator matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const auto major = Text::parseInt(match.captured(1));
        const auto minor = Text::parseInt(match.captured(2));
        if (!major || !minor)
            continue;
        const auto patch = match.hasCaptured(3) ? Text::parseInt(match.captured(3)) : std::nullopt;
        return Version {*major, *minor, patch.value_or(0)};
    }
    return std::nullopt;
}

bool CLIDetector::meetsMinimumVersion(const QString &command, const std::optional<QString> &version)
{
    const auto minimum = minimumVersions().constFind(command);
    if (minimum == minimumVersions().cend())
        return true;
    if (!version)
        return false;
    const auto have = parseVersion(*version);
    const auto need = parseVersion(*minimum);
    return have && need && *have >= *need;
}

QString CLIDetector::displayName(const QString &command)
{
    if (const CLITool *tool = CLITool::find(command))
        return tool->displayName;
    static const QHash<QString, QString> names {
        {QStringLiteral("ollama"), QStringLiteral("Ollama")},
        {QStringLiteral("lmstudio"), QStringLiteral("LM Studio")},
        {QStringLiteral("apple-intelligence"), QStringLiteral("Apple Intelligence")},
        {QStringLiteral("chatgpt-api"), QStringLiteral("ChatGPT API")},
        {QStringLiteral("claude-api"), QStringLiteral("Claude API")},
        {QStringLiteral("gemini-api"), QStringLiteral("Gemini API")},
    };
    return names.value(command, command);
}
