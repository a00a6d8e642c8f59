/*
 * Runs one agent turn through a command-line tool. `run` waits for the connector's mutex, prepares
 * a working folder, writes the instructions file, builds the command through the adapter and runs
 * it under a time limit while a process log records it as running. Setup or run failures, a stop,
 * unreadable output, a failed or unparseable run and a failed message insert each set the agent
 * idle and release the connector before throwing. On success the reply texts are split from their
 * memory blocks, the tool session id is saved, the log is closed and one message is stored per
 * reply text.
 */
#include "runner/CLITurn.h"

#include "common/Clock.h"
#include "common/Error.h"
#include "common/Id.h"
#include "common/Text.h"
#include "connectors/CLIAdapter.h"
#include "connectors/ClaudeAdapter.h"
#include "connectors/CodexAdapter.h"
#include "connectors/ConnectorMutex.h"
#include "connectors/SandboxManager.h"
#include "connectors/StoppableWork.h"
#include "connectors/WorkspaceManager.h"
#include "memory/MemoryExtractor.h"
#include "memory/MemoryService.h"
#include "model/CLITool.h"
#include "platform/PrivateFile.h"
#include "runner/AgentRunner.h"
#include "runner/AgentRunnerError.h"
#include "runner/AttachmentText.h"
#include "runner/MemoryFeedback.h"
#include "runner/TimedRun.h"
#include "runner/TokenEstimate.h"
#include "runner/ToolOutput.h"
#include "runner/TurnText.h"
#include "storage/DatabaseManager.h"
#include "storage/MessageRepository.h"
#include "storage/ProcessLogRepository.h"
#include "storage/SessionRepository.h"
#include "storage/SessionSettingsRepository.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Three minutes. It is used when the session setting is missing, cannot be read, or holds zero or
// a negative value.
constexpr qint64 kDefaultTimeoutMs = 180000;
// Character cap for each stdout and stderr preview stored in the process log.
constexpr qsizetype kPreviewCharacters = 100000;
// How many graphemes of standard error go into the critical log line and into a failure detail
// taken from stderr.
constexpr qsizetype kStderrShown = 300;

// The instruction and notes files hold the system prompt and the user's memories: only this user
// may read them.
bool writeAtomically(const QString &path, const QByteArray &contents)
{
    // Callers discard the result, so a failed write does not stop the turn, and the instructions
    // file path is still recorded for removal.
    return PrivateFile::write(path, contents);
}

// What the run left to clean up, whatever its outcome.
struct RunFiles
{
    // Set as soon as the instructions file is written, so cleanup removes it even when a later
    // step throws.
    std::optional<QString> systemPromptFile;
    // Set only for stateless turns. The session workspace is never stored here, so cleanup never
    // deletes it.
    std::optional<QString> ephemeralFolder;
};

// Takes the files by value so the coroutine frame keeps its own copy across the await. Each part
// is skipped when it is unset.
QCoro::Task<> cleanUp(SandboxManager *sandbox, RunFiles files)
{
    if (files.systemPromptFile)
        QFile::remove(*files.systemPromptFile);
    if (files.ephemeralFolder)
        co_await sandbox->removeEphemeralDirectory(*files.ephemeralFolder);
}

} // namespace

// Lowers the text once and searches it for each lowercase phrase as a substring. For example,
// "Error: 401 Unauthorized" lowers to text containing "401 unauthorized", so the result is true.
bool CLITurn::isAuthError(const QString &text)
{
    // Empty text, such as a run with no stderr, can never name a sign-in failure.
    if (text.isEmpty())
        return false;
    // A function-local static, so the list is built once on first use and shared by every later
    // call.
    static const QStringList phrases {
        QStringLiteral("401 unauthorized"),
        QStringLiteral("403 forbidden"),
        QStringLiteral("failed to refresh token"),
        QStringLiteral("not logged in"),
        QStringLiteral("authentication failed"),
        QStringLiteral("authentication_error"),
        QStringLiteral("permission_error"),
        QStringLiteral("invalid_api_key"),
    };
    const QString lower = text.toLower();
    for (const QString &phrase : phrases) {
        if (lower.contains(phrase))
            return true;
    }
    return false;
}

void CLITurn::seedNotesFile(const QString &folder)
{
    const QString path = folder + QStringLiteral("/NOTES.md");
    // QFileInfo::exists follows links and is false for a link whose target is missing, so
    // isSymLink is checked as well; such a link is then left alone rather than written to.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return;
    writeAtomically(path, QByteArrayLiteral("# Notes\n"));
}

// `turn` is taken by value so its fields stay valid across each co_await. The returned list holds
// the inserted messages in reply order.
QCoro::Task<QList<Message>> CLITurn::run(AgentRunner *runner, TurnContext turn)
{
    const AgentRunner::Dependencies &deps = runner->dependencies();
    DatabaseManager &storage = *deps.storage;
    const Agent &agent = turn.agent;
    // The adapter is chosen from the agent's connector command and the turn's connector. Every
    // command build and every output parse below goes through it.
    const CLIAdapter &adapter = CLIAdapter::forCommand(agent.connector, turn.connector);
    const QString roleName = turn.role.rawValue();

    // 1. The connector's turn.
    ConnectorMutex::ReleaseAction release;
    // With a timeout the wait may be refused; without one the wait has no bound.
    if (turn.mutexTimeout) {
        const auto granted = co_await deps.mutex->acquire(agent.connector, *turn.mutexTimeout);
        // A refused wait holds nothing, so the agent goes idle and the turn throws without calling
        // a release.
        if (!granted) {
            qCInfo(lcAgentRunner).noquote()
                << QStringLiteral("[ConnectorMutex] Timeout for %1 (%2), skipping")
                       .arg(agent.name, agent.connector);
            runner->setStatus(agent.id, AgentStatus::idle);
            throw AgentRunnerError::mutexTimeout(agent.connector);
        }
        release = *granted;
    } else {
        release = co_await deps.mutex->acquire(agent.connector);
    }
    // Stopped while it waited: the tool does not start once the connector is free.
    if (turn.stop.isStopped()) {
        qCInfo(lcAgentRunner).noquote() << QStringLiteral("%1's turn was stopped before its run").arg(agent.name);
        runner->setStatus(agent.id, AgentStatus::idle);
        // The mutex is held at this point, so it must be released before throwing; otherwise the
        // connector would stay locked for later turns.
        release();
        throw AgentRunnerError::stopped();
    }

    // Stateless turns run in a throw-away folder. They skip the notes file and session resume, ask
    // for low effort and store no tool session id or workspace artifacts.
    const bool useEphemeralFolder = turn.isStateless();
    // Set only once the mutex is held, so an agent still waiting for its connector is not shown as
    // speaking.
    runner->setStatus(agent.id, AgentStatus::speaking);

    // Everything below ends with the agent idle and the connector released.
    RunFiles files;
    // Declared outside the try so the failure path can tell from a non-empty id that the log was
    // set up before the failure.
    ProcessLog log;
    std::optional<CLICommand> command;
    ProcessResult result;
    QDateTime startDate;
    qint64 startMonotonic = 0;
    // Holds any exception from setup or the run, so cleanup, which needs co_await, runs before the
    // exception is rethrown. co_await cannot appear inside a catch handler.
    std::exception_ptr runFailure;
    try {
        // 3. Working folder.
        QString workingFolder;
        if (useEphemeralFolder) {
            // Recorded in `files` right away so cleanUp deletes the folder even if a later step
            // throws.
            workingFolder = deps.sandbox->createEphemeralDirectory();
            files.ephemeralFolder = workingFolder;
        } else {
            workingFolder = co_await deps.sandbox->sessionWorkspace(turn.sessionId);
        }

        // 4. The instructions file the tool reads from its folder (a tool without one gets a
        // private file through its option). A tool the table does not know gets the common name.
        const CLITool *tool = CLITool::find(agent.connector);
        // A tool the table does not know takes the full prompt through the option and also gets an
        // AGENTS.md file.
        const auto route = tool ? tool->systemPromptRoute : CLITool::SystemPromptRoute::fullOption;
        const QString fileName = tool ? tool->instructionFile : QStringLiteral("AGENTS.md");
        // An empty file name means the tool reads no instructions file, so only the option carries
        // the prompt.
        if (!fileName.isEmpty()) {
            const QString path = workingFolder + QLatin1Char('/') + fileName;
            // The file always gets the full prompt, even on the core-option route, where the
            // option carries only the core prompt.
            writeAtomically(path, turn.fullSystemPrompt.toUtf8());
            files.systemPromptFile = path;
        }
        // 5. Notes.
        if (!useEphemeralFolder)
            seedNotesFile(workingFolder);

        // 6. System prompt option.
        AdapterOptions options;
        // Three routes: the instructions file alone with no option, the core prompt as the option,
        // or the full prompt as the option.
        if (route == CLITool::SystemPromptRoute::instructionFile) {
            options.systemPrompt.reset();
        } else if (route == CLITool::SystemPromptRoute::coreOption) {
            // A resumed tool session already holds an unchanged core prompt, so the prompt is left
            // out. A new session or a changed prompt sends it again.
            if (turn.cliSessionId && !turn.systemPromptChanged)
                qCInfo(lcAgentRunner).noquote()
                    << QStringLiteral("[SystemPrompt] Skipping unchanged core system prompt for %1")
                           .arg(agent.name);
            else
                options.systemPrompt = turn.coreSystemPrompt;
        } else {
            options.systemPrompt = turn.fullSystemPrompt;
        }

        // 7. Attachments.
        QString promptText = turn.promptText;
        // Copies the attachments into the working folder before the command is built, so the "./"
        // paths named in the text exist when the tool starts.
        const QString attachmentText
            = AttachmentText::sandboxAttachmentSection(turn.attachments, workingFolder);
        if (!attachmentText.isEmpty())
            promptText += QStringLiteral("\n\n") + attachmentText;

        // 8. Command.
        options.cwd = workingFolder;
        // A throw-away folder never resumes a saved tool session.
        if (!useEphemeralFolder)
            options.cliSessionId = turn.cliSessionId;
        options.webSearchEnabled = agent.webSearchEnabled;
        options.noSessionPersistence = useEphemeralFolder;
        // Stateless turns always ask for low effort. Other turns use the agent's own setting,
        // which may be unset.
        options.effort = useEphemeralFolder ? std::optional<QString>(QStringLiteral("low")) : agent.effort;
        options.bashToolEnabled = agent.bashToolEnabled;
        options.codexSandboxMode = agent.codexSandboxMode;
        options.geminiApprovalMode = agent.geminiApprovalMode;
        // Directories that no longer exist on disk are dropped rather than passed to the tool.
        for (const AdditionalDirectoryEntry &entry : turn.additionalDirectories) {
            if (QFileInfo::exists(entry.path))
                options.additionalDirectories.append(entry.path);
        }
        command = adapter.buildCommand(agent, turn.connector, promptText, options);

        // 9-11. Environment and time limit.
        const QHash<QString, QString> environment = deps.sandbox->environment(agent.connector);
        qCDebug(lcAgentRunner).noquote()
            << QStringLiteral("%1 command: %2").arg(agent.name, command->executable);
        qint64 timeoutMs = kDefaultTimeoutMs;
        // A failed settings read is only logged, and the default limit stands.
        try {
            timeoutMs = storage.sessionSettings().getInt(
                QStringLiteral("cli.timeoutMs"), turn.sessionId, kDefaultTimeoutMs);
        } catch (const std::exception &error) {
            qCWarning(lcAgentRunner, "Failed to read cli.timeoutMs, the default %lld ms stands in: %s",
                qlonglong(kDefaultTimeoutMs), error.what());
        }
        // A zero or negative stored value falls back to the default; for example, -1 becomes
        // 180000 ms.
        if (timeoutMs <= 0)
            timeoutMs = kDefaultTimeoutMs;

        // 12. Process log.
        log.id = turn.runId.isEmpty() ? turn.sessionId + QLatin1Char('-') + agent.id + QLatin1Char('-') + newId().left(8)
                                      : turn.runId;
        log.sessionId = turn.sessionId;
        log.agentId = agent.id;
        log.command = command->executable;
        log.args = command->arguments;
        log.status = ProcessStatus::running;
        log.startTime = TurnText::currentTimestamp(*deps.clock);
        log.role = roleName;
        QStringList memoryIds;
        for (const AgentMemory &memory : turn.memories)
            memoryIds.append(memory.id);
        log.referencedMemoryIds = memoryIds;
        // The wall-clock start bounds the later scan for changed workspace files. The monotonic
        // start times the run independently of clock changes.
        startDate = deps.clock->now();
        startMonotonic = deps.clock->monotonicMs();
        try {
            storage.processLogs().insert(log);
        } catch (const std::exception &error) {
            // The run goes on; only the process monitor misses it.
            qCWarning(lcAgentRunner, "Failed to store the process log of %s: %s", qUtf8Printable(agent.name),
                error.what());
        }

        // 13. The run.
        command->writeTemporaryFiles();
        // The process runs under the same id as its log record.
        TimedRun timed;
        timed.id = log.id;
        timed.executable = command->executable;
        timed.arguments = command->arguments;
        timed.cwd = workingFolder;
        timed.environment = environment;
        timed.input = command->standardInput;
        timed.limit = std::chrono::milliseconds(timeoutMs);
        // Builds the error raised when the limit passes. The error carries the limit in
        // milliseconds and the last line the tool wrote to stderr.
        timed.timeoutError = [timeoutMs](const QString &lastErrorLine) {
            return std::make_exception_ptr(AgentRunnerError::timeout(timeoutMs, lastErrorLine));
        };
        result = co_await runWithTimeout(deps.launcher, timed);
    } catch (...) {
        runFailure = std::current_exception();
    }
    // Temporary files exist only if the command was built. Cleanup runs on every outcome of the
    // try, before the failure is examined.
    if (command)
        command->removeTemporaryFiles();
    co_await cleanUp(deps.sandbox, files);
    // Measured after cleanup, so the elapsed time includes removing the instructions file and the
    // throw-away folder.
    const qint64 elapsedMs = deps.clock->monotonicMs() - startMonotonic;

    if (runFailure) {
        // A run that ended before its output could be handled still closes its record.
        if (!log.id.isEmpty()) {
            QString description;
            try {
                // Rethrown here only to read its text; the stored pointer is rethrown to the
                // caller further down.
                std::rethrow_exception(runFailure);
            } catch (const std::exception &error) {
                description = Error::describe(error);
            } catch (...) {
                // Not an exception of ours: the log records the failure without a text.
                qCDebug(lcAgentRunner, "The run failed with an exception that carries no text");
            }
            // A copy, so the running-state `log` is left unchanged for the id check and other
            // uses.
            ProcessLog failed = log;
            failed.status = ProcessStatus::failed;
            failed.endTime = TurnText::currentTimestamp(*deps.clock);
            failed.executionMs = elapsedMs;
            failed.stderrPreview = description;
            try {
                storage.processLogs().finishRunning(failed);
            } catch (const std::exception &error) {
                // The log stays "running" until the next start marks it cancelled.
                qCWarning(lcAgentRunner, "Failed to store the failed run's log: %s", error.what());
            }
        }
        runner->setStatus(agent.id, AgentStatus::idle);
        release();
        std::rethrow_exception(runFailure);
    }

    // Past the capture limit the output is its head and its tail; standard error is scanned
    // for errors as one text, standard output is read through the adapter below.
    const QString &outHead = result.standardOutput;
    // Joins the head and tail of stderr so errors are scanned across both. The stored preview
    // below uses only the head.
    const QString err
        = ToolOutput::keptText(result.standardError, result.standardErrorTail, result.droppedStderrBytes);
    qCDebug(lcAgentRunner).noquote() << QStringLiteral(
        "%1 role=%2 exitCode=%3 elapsed=%4ms stdout=%5chars stderr=%6chars")
                                            .arg(agent.name, roleName)
                                            .arg(result.exitCode)
                                            .arg(elapsedMs)
                                            .arg(Text::graphemeCount(outHead))
                                            .arg(Text::graphemeCount(err));
    ProcessLog closing = log;
    // The preview is built from the head alone, with the dropped byte count passed along.
    closing.stdoutPreview = ToolOutput::preview(outHead, result.droppedStdoutBytes, kPreviewCharacters);
    closing.stderrPreview
        = ToolOutput::preview(result.standardError, result.droppedStderrBytes, kPreviewCharacters);
    closing.exitCode = result.exitCode;
    closing.executionMs = elapsedMs;
    // Captures `closing` by reference, so fields changed on it before a call, such as the replaced
    // stderr preview below, are what gets stored.
    auto finishLog = [&](ProcessStatus status, std::optional<qint64> tokens) {
        closing.status = status;
        closing.endTime = TurnText::currentTimestamp(*deps.clock);
        closing.tokenEstimate = tokens;
        try {
            storage.processLogs().finishRunning(closing);
        } catch (const std::exception &error) {
            // The log stays "running" until the next start marks it cancelled.
            qCWarning(lcAgentRunner).noquote()
                << QStringLiteral("Could not close the process log %1: %2").arg(log.id, Error::describe(error));
        }
    };

    // A stopped run did not finish its work, whatever its exit code and output say (gemini exits
    // 0 with nothing on SIGTERM): nothing is stored, and its saved tool session stays.
    if (result.stopped) {
        // Marked cancelled with no token estimate, and the tool session is not cleared.
        finishLog(ProcessStatus::cancelled, std::nullopt);
        qCInfo(lcAgentRunner).noquote()
            << QStringLiteral("%1's run was stopped (exit code %2); no reply is stored")
                   .arg(agent.name)
                   .arg(result.exitCode);
        runner->setStatus(agent.id, AgentStatus::idle);
        release();
        throw AgentRunnerError::stopped();
    }
    if (result.exitCode != 0 && !err.isEmpty())
        qCCritical(lcAgentRunner).noquote()
            << QStringLiteral("%1 stderr: %2").arg(agent.name, Text::graphemePrefix(err, kStderrShown));

    // Only a turn that resumed a tool session has one to forget. Clearing it keeps later turns
    // from resuming a session that just failed.
    auto clearToolSession = [&](const QString &logLine) {
        if (!turn.cliSessionId)
            return;
        try {
            storage.sessions().clearCliSessionId(turn.sessionId, agent.id);
        } catch (const std::exception &error) {
            // The next turn tries to resume the broken tool session again and clears it then.
            qCWarning(lcAgentRunner, "Failed to forget the tool session: %s", error.what());
        }
        qCCritical(lcAgentRunner).noquote() << logLine.arg(agent.name);
    };
    // The idle-and-release pair every later exit path calls before it throws or returns.
    auto endTurn = [&] {
        runner->setStatus(agent.id, AgentStatus::idle);
        release();
    };

    // An output cut in the middle is read only from the result the tool printed last; when what
    // was kept holds none, the turn failed. Its kept text is never a reply, and the tool's
    // session stays: the run itself did not fail.
    const std::optional<QString> readable = adapter.readableOutput(result);
    if (!readable) {
        const AgentRunnerError tooLarge = AgentRunnerError::outputTooLarge(agent.name, result.stdoutBytes);
        // The tool's own errors are kept after the size message, separated by a blank line.
        const QString toolErrors = closing.stderrPreview.value_or(QString());
        closing.stderrPreview
            = tooLarge.description() + (toolErrors.isEmpty() ? QString() : QStringLiteral("\n\n") + toolErrors);
        finishLog(ProcessStatus::failed, std::nullopt);
        qCCritical(lcAgentRunner).noquote()
            << QStringLiteral("%1 wrote %2 bytes; %3 of them were not kept and no reply was found in the rest")
                   .arg(agent.name)
                   .arg(result.stdoutBytes)
                   .arg(result.droppedStdoutBytes);
        endTurn();
        throw tooLarge;
    }
    const QString &out = *readable;

    // 5. Failure test. A tool that says in its output that the run failed has failed too.
    const bool isCodex = dynamic_cast<const CodexAdapter *>(&adapter) != nullptr;
    const ToolOutput::Report report = ToolOutput::read(adapter, out);
    const bool authFailure = isAuthError(err) || (!isCodex && isAuthError(out));
    // A CodexAdapter run that exited non-zero still counts as a success when its events hold an
    // agent message and the parsed reply is not blank.
    const bool codexRecovered = isCodex && result.exitCode != 0 && !report.codexWithoutReply
        && !Text::trimmed(adapter.parseOutput(out)).isEmpty();
    // A non-zero exit, a sign-in phrase or a failure the tool reported fails the turn unless it
    // was recovered as above. For example, exit 0 with "not logged in" on stderr still fails.
    if ((result.exitCode != 0 || authFailure || report.reportedFailure) && !codexRecovered) {
        finishLog(ProcessStatus::failed, std::nullopt);
        clearToolSession(QStringLiteral("CLI session resume failed for %1, cleared session ID for fallback"));
        // The detail is chosen in order: the reported failure, the codex error, an error object,
        // the first stderr graphemes, the last matching stdout lines, then the bare exit code.
        QString detail = report.reportedFailure ? report.failureDetail : QString();
        if (detail.isEmpty() && report.codexWithoutReply)
            detail = report.codexError;
        // An error object names the failure; start-up warnings before it do not.
        if (detail.isEmpty())
            detail = ToolOutput::errorObjectDetail(err, out);
        if (detail.isEmpty())
            detail = Text::trimmed(Text::graphemePrefix(err, kStderrShown));
        if (detail.isEmpty()) {
            QStringList matching;
            for (const QString &line : out.split(QLatin1Char('\n'))) {
                if (line.contains(QLatin1String("ERROR")) || line.contains(QLatin1String("error:"))
                    || line.contains(QLatin1String("Unauthorized")))
                    matching.append(line);
            }
            // Keeps at most the last three matching lines, so five matches keep lines three to
            // five. With no matches the detail reads "exit code 1" for an exit code of 1.
            detail = matching.isEmpty()
                ? QStringLiteral("exit code ") + QString::number(result.exitCode)
                : matching.mid(std::max<qsizetype>(0, matching.size() - 3)).join(QLatin1Char('\n'));
        }
        endTurn();
        throw AgentRunnerError::cliFailed(agent.name, detail);
    }

    // 7. Reply texts; codex events without an agent message are no reply at all.
    QStringList texts;
    if (!report.codexWithoutReply) {
        // Intermediate messages become separate replies only on stateful turns. Otherwise the one
        // final parsed output is the reply, if it is not empty.
        if (agent.showIntermediateMessages && !turn.isStateless()) {
            texts = adapter.parseMessages(out);
        } else {
            const QString text = adapter.parseOutput(out);
            if (!text.isEmpty())
                texts = {text};
        }
    }

    // 8. Parse check.
    const QString trimmedOut = Text::trimmed(out);
    // A ClaudeAdapter JSON envelope with "result" and "session_id" counts as a valid run even when
    // its result text is blank.
    const bool claudeEnvelope = dynamic_cast<const ClaudeAdapter *>(&adapter) != nullptr
        && trimmedOut.contains(QLatin1String("\"result\""))
        && trimmedOut.contains(QLatin1String("\"session_id\""));
    // Blank replies fail the turn only when the output was non-blank and was neither such an
    // envelope nor codex events without a message; otherwise a fixed placeholder reply is stored.
    if (TurnText::allBlank(texts)) {
        if (!trimmedOut.isEmpty() && !claudeEnvelope && !report.codexWithoutReply) {
            finishLog(ProcessStatus::failed, std::nullopt);
            clearToolSession(QStringLiteral("Parse failure for %1 with CLI session, cleared for fallback"));
            endTurn();
            // The error shows the first 200 graphemes of the trimmed output.
            throw AgentRunnerError::parseError(agent.name, Text::graphemePrefix(trimmedOut, 200));
        }
        texts = {QStringLiteral("（ファイル操作を実行しました）")};
    }

    // 9-10. Memories block.
    QStringList cleaned;
    QList<MemoryCandidate> candidates;
    for (const QString &text : std::as_const(texts)) {
        // Splits each reply into the text shown and the memory candidates found in its memories
        // block.
        MemoryExtractor::Extraction extraction = MemoryExtractor::extract(text);
        // A flood of output is not a message: one reply keeps at most a million characters.
        cleaned.append(ToolOutput::boundedReply(extraction.text));
        candidates.append(extraction.candidates);
    }
    // When the memories block was all the replies held, a second fixed placeholder keeps the turn
    // from storing only blank messages.
    if (TurnText::allBlank(cleaned))
        cleaned = {QStringLiteral("（メモリー抽出のみを実行しました）")};
    MemoryFeedback::resolveMemorySubjects(candidates, turn.members);

    // 11. Tool session id.
    const std::optional<QString> parsedId = adapter.extractSessionId(out);
    qCInfo(lcAgentRunner).noquote() << QStringLiteral("[CLI Session] %1 parsedSessionId=%2 role=%3")
                                           .arg(agent.name, parsedId.value_or(QStringLiteral("nil")),
                                               roleName);
    // Stateless turns never save a tool session id. A failed save is only logged, and the reply is
    // still stored.
    if (parsedId && !turn.isStateless()) {
        try {
            storage.sessions().setCliSessionId(turn.sessionId, agent.id, *parsedId);
            qCInfo(lcAgentRunner).noquote()
                << QStringLiteral("[CLI Session] Saved session ID for %1: %2").arg(agent.name, *parsedId);
        } catch (const std::exception &error) {
            qCCritical(lcAgentRunner).noquote()
                << QStringLiteral("[CLI Session] Failed to save session ID for %1: %2")
                       .arg(agent.name, Error::describe(error));
        }
    }

    // 12. Workspace entries the run created or changed.
    QList<WorkspaceArtifact> artifacts;
    // Lists workspace files changed since startDate, and each one gets a fresh artifact id.
    if (!turn.isStateless()) {
        const QList<WorkspaceFile> changed = co_await deps.workspace->listFiles(turn.sessionId, startDate);
        for (const WorkspaceFile &file : changed)
            artifacts.append({newId(), file.fileName, file.filePath, file.fileSize});
    }

    // 13-14. Memories.
    if (turn.extractMemories && !candidates.isEmpty())
        deps.memory->saveCandidates(agent, candidates, turn.sessionId, turn.triggerMessageId);
    // Confidence updates need memories that were used and at least one non-blank reply.
    if (turn.memoryEnabled && !turn.memories.isEmpty() && !TurnText::allBlank(cleaned))
        MemoryFeedback::updateMemoryConfidences(storage, turn.memories, cleaned, true);

    // 15. Process log.
    qint64 totalTokens = 0;
    // The log's token estimate is the sum of the per-reply estimates.
    for (const QString &text : std::as_const(cleaned))
        totalTokens += estimateTokens(text);
    finishLog(ProcessStatus::completed, totalTokens);

    // The prompt fingerprint counts once the tool session that received it has answered.
    if (!turn.isStateless())
        runner->storeFingerprint(turn);

    // 16. Messages.
    QList<Message> saved;
    try {
        // Execution time and workspace files go only on the last message, so a turn split into
        // several replies reports them once.
        for (qsizetype i = 0; i < cleaned.size(); ++i) {
            Message message;
            message.id = newId();
            message.sessionId = turn.sessionId;
            message.role = turn.role;
            message.agentId = agent.id;
            message.content = cleaned.at(i);
            message.metadata.tokenEstimate = estimateTokens(cleaned.at(i));
            if (i == cleaned.size() - 1) {
                message.metadata.executionTimeMs = elapsedMs;
                if (!artifacts.isEmpty())
                    message.metadata.workspaceFiles = artifacts;
            }
            message.createdAt = TurnText::currentTimestamp(*deps.clock);
            storage.messages().insert(message);
            saved.append(message);
        }
    } catch (const std::exception &) {
        // A failed insert ends the turn and rethrows. Messages inserted before it stay stored, and
        // the log is already marked completed.
        endTurn();
        throw;
    }

    // 17-18.
    try {
        storage.sessions().touch(turn.sessionId);
    } catch (const std::exception &error) {
        // Only the session list's order misses this turn.
        qCDebug(lcAgentRunner, "Session activity time not updated: %s", error.what());
    }
    if (!saved.isEmpty()) {
        try {
            // Links the completed log to the last stored message.
            storage.processLogs().setMessageIdOfCompleted(log.id, saved.last().id);
        } catch (const std::exception &error) {
            // The reply is stored; its process details just cannot be opened from it.
            qCWarning(lcAgentRunner, "Failed to link the process log to its reply: %s", error.what());
        }
    }
    endTurn();
    co_return saved;
}
