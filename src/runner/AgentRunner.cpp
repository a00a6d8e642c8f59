/*
 * Runs an agent's turn. executeAgent looks up the agent's connector, registers a run id for stops,
 * then branches: API connectors go through gatherContext and APITurn, while command-line and
 * on-device turns go through prepareTurn (context, system prompt, fingerprint, stored command-line
 * session id, prompt text) and then CLITurn or OnDeviceTurn. gatherContext reads the session, its
 * settings and memories, and falls back to a default when a read throws. Three hashes persist
 * across turns: agent statuses, recruitment cooldowns keyed "session:agent", and the last
 * core-prompt fingerprint per "session:agent". storeFingerprint writes that fingerprint and
 * prepareTurn compares against it.
 */
#include "runner/AgentRunner.h"

#include "common/Clock.h"
#include "common/Error.h"
#include "common/Id.h"
#include "common/Text.h"
#include "connectors/SandboxManager.h"
#include "memory/MemoryService.h"
#include "model/CLITool.h"
#include "platform/OnDeviceModel.h"
#include "runner/APITurn.h"
#include "runner/AgentRunnerError.h"
#include "runner/AttachmentText.h"
#include "runner/CLITurn.h"
#include "runner/OnDeviceTurn.h"
#include "runner/TeamPrompt.h"
#include "runner/ToolOutput.h"
#include "runner/TurnHistory.h"
#include "runner/TurnText.h"
#include "storage/ConnectorRepository.h"
#include "storage/DatabaseManager.h"
#include "storage/MessageRepository.h"
#include "storage/SessionRepository.h"
#include "storage/SessionSettingsRepository.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

// At most 10 memories are retrieved and at most 3 related agents asked for per turn.
constexpr int kMemoryLimit = 10;
constexpr int kRelatedLimit = 3;
// A related agent suggested in a session is not suggested there again for an hour.
constexpr qint64 kRecruitmentCooldownSeconds = 3600;
// History token budget used when the setting is unset, unreadable, zero or negative.
constexpr qint64 kDefaultTokenBudget = 8000;

// Member ids in the members' order, handed to findRelatedAgents together with the prompt.
QStringList memberIds(const QList<Agent> &members)
{
    QStringList ids;
    for (const Agent &member : members)
        ids.append(member.id);
    return ids;
}

} // namespace

AgentRunner::AgentRunner(Dependencies dependencies, SystemPromptBuilder prompts, QObject *parent)
    : QObject(parent)
    , m_deps(dependencies)
    , m_prompts(std::move(prompts))
{
}

AgentRunner::~AgentRunner() = default;

// An agent never set reads as idle.
AgentStatus AgentRunner::status(const QString &agentId) const
{
    return m_statuses.value(agentId, AgentStatus::idle);
}

void AgentRunner::setStatus(const QString &agentId, AgentStatus status)
{
    // The previous value defaults to idle, so setting an unseen agent to idle stores it but emits
    // no signal.
    const AgentStatus previous = m_statuses.value(agentId, AgentStatus::idle);
    m_statuses.insert(agentId, status);
    if (previous != status)
        Q_EMIT agentStatusChanged(agentId, status);
}

QString AgentRunner::lastSystemPromptHash(const QString &sessionId, const QString &agentId) const
{
    // Same "session:agent" key that prepareTurn builds as fingerprintKey, so this reads what
    // storeFingerprint wrote; session "s1" and agent "a2" give "s1:a2".
    return m_lastSystemPromptHashes.value(sessionId + QLatin1Char(':') + agentId);
}

void AgentRunner::storeFingerprint(const TurnContext &turn)
{
    // The stored value becomes the baseline the next prepareTurn compares to set
    // systemPromptChanged; prepareTurn itself never stores.
    m_lastSystemPromptHashes.insert(turn.fingerprintKey, turn.fingerprint);
}

void AgentRunner::composeRelatedMembers(TurnContext &turn, const QList<RelatedAgent> &related)
{
    // Read once, so every entry listed in this call gets the same cooldown timestamp.
    const QDateTime now = m_deps.clock->now();
    QStringList lines;
    for (const RelatedAgent &entry : related) {
        const QString key = turn.sessionId + QLatin1Char(':') + entry.agentId;
        const auto last = m_recruitmentCooldowns.constFind(key);
        // Skips an agent suggested in this session under 3600 s ago: last at 10:00 and now 10:30
        // gives 1800 < 3600, so it is left out. An agent with no record always passes.
        if (last != m_recruitmentCooldowns.constEnd() && last->secsTo(now) < kRecruitmentCooldownSeconds)
            continue;
        lines.append(QStringLiteral("- ") + entry.agentName + QStringLiteral(": ") + entry.reason);
        // The cooldown starts as soon as the agent is listed, whatever then happens to the turn.
        m_recruitmentCooldowns.insert(key, now);
    }
    // When every entry was cooling down the section stays unset, so no heading appears without
    // names under it.
    if (!lines.isEmpty())
        turn.relatedMembersSection
            = QStringLiteral(
                  "## "
                  "関連メンバーの気配\n以下のメンバーはこのセッションに参加していませんが、今の話題に関連が"
                  "ありそうです。必要であれば、「@青柳 ○○を呼んでみない？」のように提案してください。\n")
            + lines.join(QLatin1Char('\n'));
}

QCoro::Task<TurnContext> AgentRunner::gatherContext(TurnContext turn, bool forAPI)
{
    DatabaseManager &storage = *m_deps.storage;
    const SessionSettingsRepository &settings = storage.sessionSettings();

    // A session that fails to load is treated as missing: the agent becomes the only member and
    // the session fields keep their defaults.
    try {
        turn.session = storage.sessions().getSession(turn.sessionId);
    } catch (const std::exception &) {
        turn.session.reset();
    }
    if (turn.session) {
        turn.members = turn.session->agents;
        turn.conversationStyle = turn.session->conversationStyle;
        turn.purpose = turn.session->purpose;
        turn.sessionTitle = turn.session->title;
        turn.sessionDescription = turn.session->description;
        turn.userName = turn.session->userName;
    } else {
        turn.members = {turn.agent};
    }

    try {
        // Memory counts as on both when the setting is unset and when reading it throws.
        turn.memoryEnabled = settings.getBool(QStringLiteral("memory.enabled"), turn.sessionId, true);
    } catch (const std::exception &) {
        turn.memoryEnabled = true;
    }

    // Stays 0 unless related agents come back, which forces the lowest relationship tier below.
    double bestScore = 0;
    if (!turn.isStateless() && turn.memoryEnabled) {
        try {
            // A failing retrieval leaves the turn without memories rather than failing it.
            turn.memories = co_await m_deps.memory->retrieve(turn.agent.id, turn.prompt, kMemoryLimit);
        } catch (const std::exception &) {
            turn.memories.clear();
        }
        QList<RelatedAgent> related;
        try {
            related = co_await m_deps.memory->findRelatedAgents(
                memberIds(turn.members), turn.prompt, kRelatedLimit);
        } catch (const std::exception &) {
            related.clear();
        }
        for (const RelatedAgent &entry : related)
            bestScore = std::max(bestScore, entry.score);
        if (!related.isEmpty())
            composeRelatedMembers(turn, related);
    }

    if (!turn.isStateless() && turn.memoryEnabled) {
        double average = 0;
        for (const AgentMemory &memory : turn.memories)
            average += memory.confidence;
        if (!turn.memories.isEmpty())
            average /= double(turn.memories.size());
        // Tiers: confidences 0.8 and 0.6 average 0.7; with bestScore 0.6 that is the first tier,
        // with 0.5 the second (0.7 ≥ 0.6, 0.5 ≥ 0.42). Without memories it is always the third.
        if (!turn.memories.isEmpty() && average >= 0.7 && bestScore >= 0.55)
            turn.relationshipHint = QStringLiteral("現在の関係性ステータス: 「噛み合い」 — "
                                                   "あなたはこのセッションやメンバーとの相性が非常に良いと感"
                                                   "じています。時折、進め方が合っていることに言及しても良"
                                                   "いでしょう。");
        else if (!turn.memories.isEmpty() && average >= 0.6 && bestScore >= 0.42)
            turn.relationshipHint
                = QStringLiteral("現在の関係性ステータス: 「気配」 — 相手のことが少しずつ分かってきました。");
        else
            turn.relationshipHint
                = QStringLiteral("現在の関係性ステータス: 「探り中」 — "
                                 "まだ相手のことがよく分かりません。慎重に対話を深めてください。");
    }

    // Extraction needs a stateful turn, the agent's own flag and session memory; the session
    // setting read next can then only turn it off.
    turn.extractMemories = !turn.isStateless() && turn.agent.memoryEnabled && turn.memoryEnabled;
    if (turn.extractMemories) {
        try {
            turn.extractMemories
                = settings.getBool(QStringLiteral("memory.extractAfterResponse"), turn.sessionId, true);
        } catch (const std::exception &) {
            turn.extractMemories = true;
        }
    }
    // The on-device connector never extracts memories on the non-API path.
    if (!forAPI && turn.agent.connector == QLatin1String("apple-intelligence"))
        turn.extractMemories = false;

    // Only command-line and on-device turns get the session's additional directories.
    if (!forAPI)
        turn.additionalDirectories = TurnText::loadAdditionalDirectories(settings, turn.sessionId);
    try {
        turn.maxCharacters = settings.getInt(QStringLiteral("message.maxCharacters"), turn.sessionId, 2500);
    } catch (const std::exception &) {
        turn.maxCharacters = 2500;
    }
    try {
        turn.maxHistoryMessageTokens
            = settings.getInt(QStringLiteral("context.maxTokenEstimate"), turn.sessionId, kDefaultTokenBudget);
    } catch (const std::exception &error) {
        qCWarning(lcAgentRunner).noquote()
            << QStringLiteral("Reading context.maxTokenEstimate failed, using %1: %2")
                   .arg(kDefaultTokenBudget)
                   .arg(Error::describe(error));
        turn.maxHistoryMessageTokens = kDefaultTokenBudget;
    }
    // A stored zero or negative budget is replaced by 8000 as well.
    if (turn.maxHistoryMessageTokens <= 0)
        turn.maxHistoryMessageTokens = kDefaultTokenBudget;
    turn.responseLanguage = ToolOutput::responseLanguageSetting(storage.settings());
    // The custom instruction is read only for the Custom purpose; a failing read leaves it unset.
    if (turn.purpose == SessionPurpose::Custom) {
        try {
            turn.customInstruction
                = settings.get(turn.sessionId, QStringLiteral("purpose.customSystemInstruction"));
        } catch (const std::exception &) {
            turn.customInstruction.reset();
        }
    }
    co_return turn;
}

// Three cases. A stateless turn sends the prompt alone. Without a command-line session id, the
// formatted history window (within the token budget) is sent, with the prompt appended unless the
// window already holds it. With such an id, the prompt is stamped with the short time and preceded
// only by recent messages from others.
QString AgentRunner::composePromptText(const TurnContext &turn) const
{
    const MessageRepository &messages = m_deps.storage->messages();
    if (turn.isStateless())
        return turn.prompt;
    if (!turn.cliSessionId) {
        const QList<Message> history
            = TurnHistory::historyWindow(messages, turn.sessionId, turn.historyLimit);
        const QString context = TurnHistory::formatWindow(history, turn.members, turn.userName,
            TurnHistory::MessageBudget {turn.maxHistoryMessageTokens, turn.prompt});
        if (context.isEmpty())
            return turn.prompt;
        // Whether the prompt is already in the window is asked of the plain conversation, without
        // leaving out structured replies.
        const QList<Message> window
            = TurnHistory::recentConversation(messages, turn.sessionId, turn.historyLimit);
        if (TurnHistory::windowContainsPrompt(window, turn.prompt))
            return context;
        // Speaker "Reviewer" and prompt "hi" append "\n\n[Reviewer] said: hi" to the window.
        if (turn.speakerName)
            return context + QStringLiteral("\n\n[") + *turn.speakerName + QStringLiteral("] said: ")
                + turn.prompt;
        return context + QStringLiteral("\n\n") + turn.prompt;
    }
    const QString time = TurnText::shortTimestamp(m_deps.clock->now());
    QString stamped = QLatin1Char('[') + time + QStringLiteral("] ");
    if (turn.speakerName)
        stamped += QLatin1Char('[') + *turn.speakerName + QStringLiteral("] said: ");
    stamped += turn.prompt;
    const QString recent = TurnHistory::recentMessagesFromOthers(messages, turn.sessionId, turn.agent.id,
        turn.prompt, turn.members, turn.userName, turn.maxHistoryMessageTokens);
    // Without recent text from others the stamped prompt stands alone; otherwise it follows the
    // headed block.
    if (recent.isEmpty())
        return stamped;
    return QStringLiteral("【最近の他メンバーの発言】\n") + recent + QStringLiteral("\n\n") + stamped;
}

QCoro::Task<TurnContext> AgentRunner::prepareTurn(Agent agent, QString sessionId, QString prompt,
    MessageRole role, std::optional<QString> speakerName, std::optional<QString> triggerMessageId,
    QStringList attachments, std::optional<std::chrono::milliseconds> mutexTimeout)
{
    TurnContext turn;
    turn.agent = agent;
    turn.sessionId = sessionId;
    turn.prompt = prompt;
    turn.role = role;
    turn.speakerName = speakerName;
    turn.triggerMessageId = triggerMessageId;
    turn.attachments = attachments;
    turn.mutexTimeout = mutexTimeout;

    // A missing connector throws before any await, so nothing else is read.
    const auto connector = m_deps.storage->connectors().fetch(agent.connector);
    if (!connector)
        throw AgentRunnerError::connectorNotFound(agent.connector);
    turn.connector = *connector;

    // forAPI is false, so additional directories are loaded and on-device memory extraction is
    // switched off.
    turn = co_await gatherContext(std::move(turn), false);

    SystemPromptInput input = turn.promptInput();
    // The core prompt is built without memory sections and they are built separately; the full
    // prompt joins them with a blank line, or is the core alone when no sections come back.
    input.includeMemorySections = false;
    turn.coreSystemPrompt = m_prompts.buildSystemPrompt(input);
    turn.memorySections = m_prompts.buildMemorySections(input);
    turn.fullSystemPrompt = turn.memorySections.isEmpty()
        ? turn.coreSystemPrompt
        : turn.coreSystemPrompt + QStringLiteral("\n\n") + turn.memorySections;

    // Only the core prompt is fingerprinted: the memory sections change from turn to turn.
    turn.fingerprintKey = turn.sessionId + QLatin1Char(':') + turn.agent.id;
    turn.fingerprint = TurnText::fingerprint(turn.coreSystemPrompt);
    const auto stored = m_lastSystemPromptHashes.constFind(turn.fingerprintKey);
    // True on the first turn for this key or when the fingerprint differs.
    turn.systemPromptChanged = stored == m_lastSystemPromptHashes.constEnd() || *stored != turn.fingerprint;

    // A failing read leaves no command-line session id, so composePromptText falls back to the
    // full history window.
    if (!turn.isStateless()) {
        try {
            turn.cliSessionId = m_deps.storage->sessions().cliSessionId(turn.sessionId, turn.agent.id);
        } catch (const std::exception &) {
            turn.cliSessionId.reset();
        }
    }
    qCInfo(lcAgentRunner).noquote() << QStringLiteral("[CLI Session] %1 loaded cliSessionId=%2")
                                           .arg(turn.agent.name,
                                               turn.cliSessionId.value_or(QStringLiteral("nil")));

    // Both must be set before composePromptText, which reads the history limit: 3 messages for
    // on-device, 30 otherwise.
    turn.isOnDevice = turn.agent.connector == QLatin1String("apple-intelligence");
    turn.historyLimit = turn.isOnDevice ? 3 : 30;
    turn.promptText = composePromptText(turn);
    // A tool that receives at most the core prompt as its system prompt gets the memory
    // sections with the prompt text.
    const CLITool *tool = CLITool::find(turn.agent.connector);
    // Only tools whose route is coreOption get the memory sections put ahead of the prompt text.
    if (tool && tool->systemPromptRoute == CLITool::SystemPromptRoute::coreOption
        && !turn.memorySections.isEmpty())
        turn.promptText = QStringLiteral("【コンテキスト情報】\n") + turn.memorySections
            + QStringLiteral("\n\n") + turn.promptText;
    co_return turn;
}

QCoro::Task<QList<Message>> AgentRunner::executeAgent(Agent agent, QString sessionId, QString prompt,
    MessageRole role, std::optional<QString> speakerName, std::optional<QString> triggerMessageId,
    QStringList attachments, std::optional<std::chrono::milliseconds> mutexTimeout)
{
    // The connector is fetched here to pick the path; prepareTurn fetches it again for the non-API
    // path.
    const auto connector = m_deps.storage->connectors().fetch(agent.connector);
    if (!connector)
        throw AgentRunnerError::connectorNotFound(agent.connector);
    const bool api = connector->connectorType == ConnectorType::api;
    // Known from here on under the run's id: a stop while the turn gathers its context or waits
    // for its connector keeps it from reaching the connector at all.
    const QString runId = sessionId + QLatin1Char('-') + agent.id + (api ? QStringLiteral("-api-") : QStringLiteral("-"))
        + newId().left(8);
    // Without a work registry the ticket is a default StopTicket. A run id looks like "s-a-api-"
    // followed by the first 8 characters of newId() for session "s" and agent "a".
    const StopTicket stop = m_deps.work ? m_deps.work->add(runId) : StopTicket();
    // The API path builds its context field by field and sets no status here; prompt composition
    // and the reply are left to APITurn.
    if (api) {
        TurnContext turn;
        turn.runId = runId;
        turn.stop = stop;
        turn.agent = agent;
        turn.sessionId = sessionId;
        turn.prompt = prompt;
        turn.role = role;
        turn.speakerName = speakerName;
        turn.triggerMessageId = triggerMessageId;
        turn.mutexTimeout = mutexTimeout;
        turn.connector = *connector;
        turn = co_await gatherContext(std::move(turn), true);
        const QList<Message> stored = co_await APITurn::run(this, std::move(turn));
        co_return stored;
    }

    TurnContext turn = co_await prepareTurn(
        agent, sessionId, prompt, role, speakerName, triggerMessageId, attachments, mutexTimeout);
    // Set after prepareTurn because it returns a fresh TurnContext.
    turn.runId = runId;
    turn.stop = stop;
    // Status turns to thinking only once preparation succeeded, so a throw from prepareTurn leaves
    // the status as it was.
    setStatus(turn.agent.id, AgentStatus::thinking);

    // Every connector that is neither API nor on-device goes to CLITurn.
    if (!turn.isOnDevice) {
        const QList<Message> stored = co_await CLITurn::run(this, std::move(turn));
        co_return stored;
    }
    // Status goes back to idle before the throw, so the agent is not left thinking.
    if (!m_deps.onDeviceModel || !m_deps.onDeviceModel->isAvailable()) {
        setStatus(turn.agent.id, AgentStatus::idle);
        throw AgentRunnerError::unsupportedConnector(QStringLiteral("apple-intelligence"));
    }
    setStatus(turn.agent.id, AgentStatus::speaking);
    // On-device turns get their attachments inlined into the prompt text; no sandbox copy is made.
    const QString attachmentText = AttachmentText::attachmentSection(turn.attachments);
    if (!attachmentText.isEmpty())
        turn.promptText += QStringLiteral("\n\n") + attachmentText;
    // The on-device model gets the team prompt as its instructions rather than fullSystemPrompt.
    const QString instructions = buildTeamPrompt(turn.agent, turn.members, turn.userName,
        turn.conversationStyle, turn.purpose, turn.sessionTitle, turn.sessionDescription);
    const QList<Message> stored = co_await OnDeviceTurn::run(this, std::move(turn), instructions);
    co_return stored;
}

QCoro::Task<> AgentRunner::ensureNotesFile(QString sessionId)
{
    // Any std::exception from creating the workspace or seeding the file is logged and swallowed,
    // keeping the never-fails contract.
    try {
        const QString folder = co_await m_deps.sandbox->sessionWorkspace(sessionId);
        CLITurn::seedNotesFile(folder);
    } catch (const std::exception &error) {
        qCWarning(lcAgentRunner).noquote()
            << QStringLiteral("Could not prepare NOTES.md: %1").arg(Error::describe(error));
    }
}
