/*
 * Collects emoji reactions and wishes to speak from session members for one message. react picks
 * the members who may answer (not the author, not muted or on vacation, and on a connector that
 * reacts) by a role-based chance, shuffles them, and keeps at most two per connector. It then
 * builds a prompt from the recent conversation and starts one child turn per member at once. Each
 * child parses its member's JSON answer into an AutonomousIntent, stores a valid emoji as a
 * Reaction and calls the change callback; react returns the intents keyed by agent id.
 * processReactions never throws: run turns every exception, an early end included, into an empty
 * map.
 */
#include "engine/ReactionEngine.h"

#include "common/Clock.h"
#include "common/Id.h"
#include "common/RandomSource.h"
#include "common/Text.h"
#include "common/TimeFormat.h"
#include "engine/EngineErrors.h"
#include "engine/EngineGuard.h"
#include "engine/EngineLogging.h"
#include "engine/EngineSettings.h"
#include "model/CLITool.h"
#include "model/ReactionEmoji.h"
#include "runner/AgentTurnRunner.h"
#include "runner/AutonomyConfig.h"
#include "storage/DatabaseError.h"
#include "storage/DatabaseManager.h"

#include <QJsonDocument>
#include <QRegularExpression>

using namespace std::chrono_literals;

namespace {

// The chance that a member without a role is chosen. Members with a role use their AutonomyConfig
// instead.
constexpr double kChanceWithoutRole = 0.3;
// The most chosen members per connector that take part in one round.
constexpr int kAgentsPerConnector = 2;
// How many recent messages of the session make up the conversation in the prompt.
constexpr int kRecentMessages = 5;
// The grapheme limit for each line of the recent conversation.
constexpr qsizetype kRecentCharacters = 300;
// The grapheme limit for the new message in the prompt.
constexpr qsizetype kMessageCharacters = 500;
// Passed to each reaction turn as executeAgent's wait.
constexpr auto kConnectorWait = 15000ms;

// A known CLI tool decides by its reacts flag. An unknown connector reacts, except the one literal
// connector name checked here.
bool neverReacts(const QString &connector)
{
    if (const CLITool *tool = CLITool::find(connector))
        return !tool->reacts;
    return connector == QLatin1String("apple-intelligence");
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The text after the first code fence and before the next one, when there is a fence.
QString unfenced(const QString &trimmedText)
{
    // Matches three backticks, an optional "json" and any following whitespace. Only the first
    // fence counts, and text before it is dropped. For example, "Sure:\n```json\n{...}\n```" gives
    // "{...}\n".
    static const QRegularExpression fence(
        QStringLiteral("```(?:json)?\\s*"), QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = fence.match(trimmedText);
    if (!match.hasMatch())
        return trimmedText;
    QString rest = trimmedText.mid(match.capturedEnd());
    const qsizetype close = rest.indexOf(QLatin1String("```"));
    if (close >= 0)
        rest.truncate(close);
    return rest;
}

std::optional<QJsonDocument> parseJson(const QString &text)
{
    // Gives nullopt when Text::strictUtf8Bytes rejects the text or the JSON does not parse. Any
    // document, an array included, is returned.
    const std::optional<QByteArray> bytes = Text::strictUtf8Bytes(text);
    if (!bytes)
        return std::nullopt;
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document;
}

} // namespace

ReactionEngine::ReactionEngine(DatabaseManager &storage, std::shared_ptr<AgentTurnRunner> runner,
    std::shared_ptr<RandomSource> random, std::shared_ptr<Clock> clock, std::shared_ptr<EngineGuard> guard)
    : m_storage(storage)
    , m_runner(std::move(runner))
    , m_random(std::move(random))
    , m_clock(std::move(clock))
    , m_guard(std::move(guard))
{
}

const QSet<QString> &ReactionEngine::validEmojis()
{
    // Built once, on first use, from the raw values of ReactionEmoji::allCases. Initializing a
    // static local is thread-safe in C++11 and later.
    static const QSet<QString> emojis = [] {
        QSet<QString> set;
        for (const ReactionEmoji emoji : ReactionEmoji::allCases())
            set.insert(emoji.rawValue());
        return set;
    }();
    return emojis;
}

// The emoji separated by single spaces, in allCases order, as listed to the model in the prompt.
QString ReactionEngine::emojiLine()
{
    QStringList emojis;
    for (const ReactionEmoji emoji : ReactionEmoji::allCases())
        emojis.append(emoji.rawValue());
    return emojis.join(QLatin1Char(' '));
}

// One "[speaker] text" line per message. An agent message whose id matches no roster member shows
// the raw agent id, and one without an id shows "Unknown". For example, a user's "hello" becomes
// "[User] hello".
QString ReactionEngine::recentConversation(const QList<Message> &messages, const QList<Agent> &roster)
{
    QStringList lines;
    for (const Message &message : messages) {
        QString speaker;
        if (message.role == MessageRole::User) {
            speaker = QStringLiteral("User");
        } else if (message.role == MessageRole::System) {
            speaker = QStringLiteral("System");
        } else if (!message.agentId) {
            speaker = QStringLiteral("Unknown");
        } else {
            speaker = *message.agentId;
            for (const Agent &agent : roster) {
                if (agent.id == *message.agentId) {
                    speaker = agent.name;
                    break;
                }
            }
        }
        lines.append(QStringLiteral("[") + speaker + QStringLiteral("] ")
            + Text::graphemePrefix(message.content, kRecentCharacters));
    }
    return lines.join(QLatin1Char('\n'));
}

QString ReactionEngine::buildReactionPrompt(
    const Agent &agent, const Message &message, const QString &recentConversation)
{
    // Built once, on first use. It asks for a single JSON object with the keys reaction,
    // want_to_speak, speak_urgency and speak_reason, which parseReactionResponse reads.
    static const QString instructions = QStringList {
        QStringLiteral("以下のJSON形式のみで応答してください。JSON以外のテキストは含めないでください。"),
        QString(),
        QStringLiteral("```json"),
        QStringLiteral("{"),
        QStringLiteral("  \"reaction\": \"絵文字またはnull\","),
        QStringLiteral("  \"want_to_speak\": true/false,"),
        QStringLiteral("  \"speak_urgency\": \"high\" | \"medium\" | \"low\","),
        QStringLiteral("  \"speak_reason\": \"発言したい理由（発言不要ならば空文字）\""),
        QStringLiteral("}"),
        QStringLiteral("```"),
        QString(),
        QStringLiteral("- reaction: 上記の絵文字リストから1つ選ぶか、リアクション不要ならnull"),
        QStringLiteral("- want_to_speak: このメッセージに対して自発的に発言したいかどうか"),
        QStringLiteral("- speak_urgency: "
                       "発言の緊急度（重要な補足がある場合はhigh、意見がある場合はmedium、軽いコメントならlow）"),
        QStringLiteral("- speak_reason: 発言したい理由を簡潔に説明"),
    }.join(QLatin1Char('\n'));
    // The prompt sections come in this order: the agent's name, the recent conversation, the new
    // message cut to 500 graphemes, the emoji list, then the instructions.
    return QStringLiteral("あなたは「") + agent.name
        + QStringLiteral(
            "」です。以下の新しいメッセージに対するリアクションを評価してください。\n\n## 最近の会話\n")
        + recentConversation + QStringLiteral("\n\n## 新しいメッセージ\n")
        + Text::graphemePrefix(message.content, kMessageCharacters) + QStringLiteral("\n")
        + QStringLiteral("\n\n## 利用可能なリアクション絵文字\n") + emojiLine()
        + QStringLiteral("\n\n## 指示\n") + instructions;
}

std::optional<QJsonObject> ReactionEngine::extractJSONObject(const QString &text)
{
    // Tracks brace depth to find each top-level "{...}" span. Braces inside JSON strings are
    // counted too.
    QList<std::pair<qsizetype, qsizetype>> candidates;
    qsizetype depth = 0;
    std::optional<qsizetype> start;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('{')) {
            if (depth == 0)
                start = i;
            ++depth;
        } else if (c == QLatin1Char('}')) {
            --depth;
            if (depth == 0 && start)
                candidates.append({*start, i - *start + 1});
        }
    }
    // Tries the spans from last to first and returns the first one that is a non-empty object
    // holding "reaction" or "want_to_speak". For example, in "see {x} then
    // {\"want_to_speak\":true}" the second span is tried first and returned.
    for (auto it = candidates.crbegin(); it != candidates.crend(); ++it) {
        const std::optional<QJsonDocument> document = parseJson(text.mid(it->first, it->second));
        if (!document || !document->isObject())
            continue;
        const QJsonObject object = document->object();
        if (!object.isEmpty()
            && (object.contains(QLatin1String("reaction"))
                || object.contains(QLatin1String("want_to_speak"))))
            return object;
    }
    // When no span qualifies, the whole text is parsed, and any object is accepted, even one
    // without those keys.
    const std::optional<QJsonDocument> whole = parseJson(text);
    if (whole && whole->isObject())
        return whole->object();
    return std::nullopt;
}

std::optional<AutonomousIntent> ReactionEngine::parseReactionResponse(const QString &answer)
{
    // Trims the answer, drops any fence, then extracts the object. Only the answer's length is
    // logged on failure, not its text.
    const std::optional<QJsonObject> object = extractJSONObject(unfenced(Text::trimmed(answer)));
    if (!object) {
        qCCritical(lcReactionEngine).noquote()
            << QStringLiteral("Failed to parse reaction response (%1 chars)").arg(answer.size());
        return std::nullopt;
    }
    AutonomousIntent intent;
    const QJsonValue reaction = object->value(QLatin1String("reaction"));
    // The string "null" counts as no reaction, like JSON null or an empty string.
    if (reaction.isString() && !reaction.toString().isEmpty()
        && reaction.toString() != QLatin1String("null")) {
        const QString candidate = reaction.toString();
        QString normalized = candidate;
        // The variation selectors U+FE0F and U+FE0E are stripped first. The stripped form is
        // preferred, the raw form is accepted when only it is in the set, and anything else is
        // discarded while the rest of the intent is kept.
        normalized.remove(QChar(0xFE0F));
        normalized.remove(QChar(0xFE0E));
        if (validEmojis().contains(normalized)) {
            intent.reaction = normalized;
        } else if (validEmojis().contains(candidate)) {
            intent.reaction = candidate;
        } else {
            qCDebug(lcReactionEngine).noquote()
                << QStringLiteral("Invalid emoji: %1 (normalized: %2), discarding")
                       .arg(candidate, normalized);
        }
    }
    const QJsonValue urgency = object->value(QLatin1String("speak_urgency"));
    if (urgency.isString())
        intent.speakUrgency = SpeakUrgencies::fromRawValue(urgency.toString()).value_or(SpeakUrgency::low);
    const QJsonValue wantToSpeak = object->value(QLatin1String("want_to_speak"));
    // Only a JSON boolean true counts; the string "true" gives false.
    intent.wantToSpeak = wantToSpeak.isBool() && wantToSpeak.toBool();
    const QJsonValue reason = object->value(QLatin1String("speak_reason"));
    if (reason.isString())
        intent.speakReason = reason.toString();
    return intent;
}

// A role with reactAlways is chosen without drawing a random number. Otherwise the draw must fall
// below the chance: with 0.3, a draw of 0.25 is chosen and 0.3 is not.
bool ReactionEngine::isChosen(const Agent &agent)
{
    double chance = kChanceWithoutRole;
    if (agent.traits.role) {
        const AutonomyConfig profile = AutonomyConfig::forRole(*agent.traits.role);
        if (profile.reactAlways)
            return true;
        chance = profile.speakProbability;
    }
    return m_random->unit() < chance;
}

QCoro::Task<QHash<QString, AutonomousIntent>> ReactionEngine::processReactions(
    QString sessionId, Message message, std::function<void()> onReactionsChanged)
{
    // shared_from_this keeps the engine alive while the coroutine is suspended.
    return run(shared_from_this(), std::move(sessionId), std::move(message), std::move(onReactionsChanged));
}

QCoro::Task<QHash<QString, AutonomousIntent>> ReactionEngine::run(std::shared_ptr<ReactionEngine> self,
    QString sessionId, Message message, std::function<void()> onReactionsChanged)
{
    try {
        co_return co_await self->react(sessionId, message, onReactionsChanged);
    } catch (const EngineTaskEnded &ended) {
        // Ended on purpose (shut down, session gone, run stopped): nothing is left to do.
        qCDebug(lcReactionEngine, "Task ended early: %s", ended.reasonText());
    } catch (const std::exception &error) {
        qCCritical(lcReactionEngine).noquote() << "Reactions failed:" << Error::describe(error);
    } catch (...) {
        qCCritical(lcReactionEngine) << "Reactions failed with an unknown error";
    }
    co_return QHash<QString, AutonomousIntent>();
}

QCoro::Task<QHash<QString, AutonomousIntent>> ReactionEngine::react(
    QString sessionId, Message message, std::function<void()> onReactionsChanged)
{
    m_guard->checkRunning();
    // Taken at the start and compared after all children have answered.
    const EngineGuard::StopMark mark = m_guard->mark();
    QHash<QString, AutonomousIntent> intents;
    // Disabled reactions, or a message marked skipReactions, give an empty map before any read.
    if (!EngineSettings::boolean(m_storage, QStringLiteral("reactions.enabled"), sessionId, true))
        co_return intents;
    if (message.metadata.skipReactions.value_or(false))
        co_return intents;
    // A read failure is treated like a missing session: the result is empty.
    std::optional<Session> session;
    try {
        session = m_storage.sessions().getSession(sessionId);
    } catch (const DatabaseError &error) {
        qCCritical(lcReactionEngine, "Failed to read session %s: %s", qUtf8Printable(sessionId),
            qUtf8Printable(error.description()));
    }
    if (!session) {
        qCCritical(lcReactionEngine).noquote() << QStringLiteral("Session not found: %1").arg(sessionId);
        co_return intents;
    }

    QList<Agent> chosen;
    for (const Agent &agent : session->agents) {
        // Excludes the message's own author, members whose connector never reacts, and muted or
        // vacationing members.
        if ((message.agentId && agent.id == *message.agentId) || neverReacts(agent.connector) || agent.isMuted
            || agent.isOnVacation)
            continue;
        if (isChosen(agent))
            chosen.append(agent);
    }
    if (chosen.isEmpty())
        co_return intents;
    // The shuffle comes before the cap, so which members of a crowded connector are kept is random
    // rather than roster order. For example, three chosen members on one connector leave a random
    // two.
    m_random->shuffleList(chosen);
    QList<Agent> kept;
    QHash<QString, int> perConnector;
    for (const Agent &agent : chosen) {
        int &count = perConnector[agent.connector];
        if (count >= kAgentsPerConnector) {
            qCDebug(lcReactionEngine).noquote()
                << QStringLiteral("Skipping reaction for %1: connector %2 at concurrency limit")
                       .arg(agent.name, agent.connector);
            continue;
        }
        ++count;
        kept.append(agent);
    }

    QList<Message> recent;
    try {
        // Messages with the Reaction role are left out of the conversation.
        recent = m_storage.messages().fetchRecentMessages(sessionId, kRecentMessages,
            {MessageRole::User, MessageRole::Agent, MessageRole::System, MessageRole::Autonomous});
    } catch (const DatabaseError &error) {
        // The members react to the message alone, without the conversation before it.
        qCWarning(lcReactionEngine, "Failed to read the recent conversation: %s", qUtf8Printable(error.description()));
    }
    // Speakers are named from the session's full member list, not only the kept members.
    const QString conversation = recentConversation(recent, session->agents);

    // Every child starts its turn now; each handles its own answer when it arrives.
    std::vector<QCoro::Task<AgentResult>> children;
    children.reserve(kept.size());
    for (const Agent &agent : kept) {
        children.push_back(runChild(shared_from_this(), sessionId, agent,
            buildReactionPrompt(agent, message, conversation), message, onReactionsChanged));
    }
    // Awaiting in list order only gathers results; each child stores its own emoji when its answer
    // arrives.
    for (QCoro::Task<AgentResult> &child : children) {
        const AgentResult result = co_await std::move(child);
        if (result.intent)
            intents.insert(result.agentId, *result.intent);
    }
    // Stopped meanwhile: the answers that came in stay as emoji, but nobody speaks on them.
    m_guard->checkStop(sessionId, mark);
    // The log reports the intents returned, the members kept after the cap, and the members chosen
    // before it.
    qCInfo(lcReactionEngine).noquote()
        << QStringLiteral("Processed %1 reactions from %2 agents (eligible=%3)")
               .arg(intents.size())
               .arg(kept.size())
               .arg(chosen.size());
    co_return intents;
}

QCoro::Task<ReactionEngine::AgentResult> ReactionEngine::runChild(std::shared_ptr<ReactionEngine> self,
    QString sessionId, Agent agent, QString prompt, Message message, std::function<void()> onReactionsChanged)
{
    // The result starts with no intent, and every early exit returns it unchanged.
    AgentResult result {agent.id, std::nullopt};
    try {
        // Caught here, so a removed session ends only this child, with no intent, instead of
        // failing the whole round.
        self->m_guard->checkSession(sessionId);
    } catch (const EngineTaskEnded &) {
        co_return result;
    }
    // Named locals: GCC 12 destroys temporaries of a co_await expression twice.
    const QStringList none;
    const std::optional<std::chrono::milliseconds> wait = std::chrono::milliseconds(kConnectorWait);
    QList<Message> messages;
    std::optional<QString> failure;
    try {
        // Runs as a Reaction turn with the 15-second wait and no attachments.
        messages = co_await self->m_runner->executeAgent(
            agent, sessionId, prompt, MessageRole::Reaction, std::nullopt, std::nullopt, none, wait);
    } catch (const std::exception &error) {
        // A stopped run ends quietly at info level, with no intent.
        if (isStoppedRun(error)) {
            qCInfo(lcReactionEngine).noquote() << QStringLiteral("Reaction of %1 was stopped").arg(agent.name);
            co_return result;
        }
        failure = Error::describe(error);
    } catch (...) {
        failure = unknownErrorText();
    }
    // After a shutdown, nothing is stored or reported, even for an answer that parsed.
    if (self->m_guard->isShutDown())
        co_return result;
    // Any other failure is logged at both debug and critical level, and the child gives no intent.
    if (failure) {
        qCDebug(lcReactionEngine).noquote()
            << QStringLiteral("%1 executeAgent threw: %2").arg(agent.name, *failure);
        qCCritical(lcReactionEngine).noquote()
            << QStringLiteral("Reaction failed for %1: %2").arg(agent.name, *failure);
        co_return result;
    }
    qCDebug(lcReactionEngine).noquote()
        << QStringLiteral("%1 executeAgent returned %2 messages").arg(agent.name).arg(messages.size());
    if (messages.isEmpty()) {
        qCDebug(lcReactionEngine).noquote() << QStringLiteral("%1 no response message").arg(agent.name);
        co_return result;
    }
    // Only the last message's content is parsed.
    const QString content = messages.last().content;
    qCDebug(lcReactionEngine).noquote()
        << QStringLiteral("%1 response: %2 chars").arg(agent.name).arg(content.size());
    const std::optional<AutonomousIntent> intent = parseReactionResponse(content);
    qCDebug(lcReactionEngine).noquote()
        << QStringLiteral("%1 parsed intent: reaction=%2 wantToSpeak=%3")
               .arg(agent.name, intent && intent->reaction ? *intent->reaction : QStringLiteral("nil"),
                   boolText(intent && intent->wantToSpeak));

    // Handled here, on the GUI thread, in the order the answers arrive.
    qCDebug(lcReactionEngine).noquote()
        << QStringLiteral("TaskGroup result: %1 intent=%2")
               .arg(agent.name, intent ? QStringLiteral("present") : QStringLiteral("nil"));
    if (!intent)
        co_return result;
    if (intent->reaction) {
        Reaction reaction;
        reaction.id = newId();
        reaction.messageId = message.id;
        reaction.agentId = agent.id;
        reaction.emoji = *intent->reaction;
        reaction.createdAt = TimeFormat::toIso(self->m_clock->now());
        try {
            self->m_storage.reactions().upsert(reaction);
            qCDebug(lcReactionEngine).noquote()
                << QStringLiteral("Saved reaction %1 from %2").arg(reaction.emoji, agent.name);
            // The callback runs only after a successful save.
            if (onReactionsChanged)
                onReactionsChanged();
        } catch (const DatabaseError &error) {
            qCCritical(lcReactionEngine).noquote()
                << QStringLiteral("Failed to save reaction from %1: %2").arg(agent.name, error.description());
        }
        qCDebug(lcReactionEngine).noquote()
            << QStringLiteral("%1 reacted with %2").arg(agent.name, reaction.emoji);
    } else {
        qCDebug(lcReactionEngine).noquote()
            << QStringLiteral("%1 intent has no reaction emoji").arg(agent.name);
    }
    // The intent is returned even without an emoji or after a failed save, so a wish to speak
    // still reaches the caller.
    result.intent = intent;
    co_return result;
}
