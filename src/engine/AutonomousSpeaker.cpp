/*
 * Decides which session members speak unprompted after a message, and runs their turns.
 * processIntents keeps the speaker alive through shared_from_this, and run absorbs every error;
 * speak reads the session's settings, picks roster members by wish and urgency, filters them by a
 * random draw per role and a per-session cooldown, optionally asks the facilitator to approve
 * them, then runs each turn through AgentTurnRunner. The last message spoken goes to
 * ReactionEngine, whose new wishes start a round one level deeper until the depth limit.
 * m_cooldowns, keyed by session and agent id, is the only state kept between calls.
 */
#include "engine/AutonomousSpeaker.h"

#include "common/Clock.h"
#include "common/RandomSource.h"
#include "common/Text.h"
#include "engine/EngineErrors.h"
#include "engine/EngineGuard.h"
#include "engine/EngineLogging.h"
#include "engine/EngineSettings.h"
#include "engine/ReactionEngine.h"
#include "runner/AgentTurnRunner.h"
#include "runner/AutonomyConfig.h"
#include "storage/DatabaseError.h"
#include "storage/DatabaseManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// Graphemes of the trigger message quoted in a speaker prompt; the approval prompt quotes
// kApprovalQuote of them.
constexpr qsizetype kSpeakerQuote = 500;
constexpr qsizetype kApprovalQuote = 300;
// Passed as the facilitator's wait to executeAgent; speaker turns pass none.
constexpr auto kConnectorWait = 15000ms;

// One length instruction per conversation style, placed as the third bullet of the speaker
// prompt's instructions; a value outside the four cases gives an empty bullet.
QString lengthInstruction(ConversationStyle style)
{
    switch (style.value()) {
    case ConversationStyle::Deep:
        return QStringLiteral("深く考察した上で、詳細な意見を述べてください。");
    case ConversationStyle::Normal:
        return QStringLiteral("長すぎる発言は避け、1-3段落程度にまとめてください。");
    case ConversationStyle::Casual:
        return QStringLiteral("1-2文の短い発言にしてください。");
    case ConversationStyle::Converging:
        return QStringLiteral(
            "議論を収束させる簡潔な発言にしてください。まとめや合意形成を促す内容を心がけてください。");
    }
    return {};
}

} // namespace

AutonomousSpeaker::AutonomousSpeaker(DatabaseManager &storage, std::shared_ptr<AgentTurnRunner> runner,
    std::shared_ptr<ReactionEngine> reactions, std::shared_ptr<RandomSource> random,
    std::shared_ptr<Clock> clock, std::shared_ptr<EngineGuard> guard)
    : m_storage(storage)
    , m_runner(std::move(runner))
    , m_reactions(std::move(reactions))
    , m_random(std::move(random))
    , m_clock(std::move(clock))
    , m_guard(std::move(guard))
{
}

QString AutonomousSpeaker::speakerPrompt(const Agent &agent, const Message &triggerMessage,
    const AutonomousIntent &intent, ConversationStyle style)
{
    // The agent's name, the trigger cut to kSpeakerQuote graphemes and the intent's reason are
    // inserted as they are, without escaping.
    return QStringLiteral("あなたは「") + agent.name
        + QStringLiteral(
            "」です。以下のメッセージに対して自発的に発言します。\n\n## きっかけとなったメッセージ\n")
        + Text::graphemePrefix(triggerMessage.content, kSpeakerQuote)
        + QStringLiteral("\n\n## あなたが発言したい理由\n") + intent.speakReason
        + QStringLiteral("\n\n## 指示\n- 上記の理由に基づいて、簡潔に発言してください。\n- "
                         "会話の流れに自然に貢献する内容にしてください。\n- ")
        + lengthInstruction(style)
        + QStringLiteral("\n- 他のメンバーの意見も尊重しつつ、あなた独自の視点を提供してください。");
}

QString AutonomousSpeaker::approvalPrompt(
    const QList<AutonomousCandidate> &candidates, const Message &triggerMessage)
{
    // One line per candidate with its name, raw urgency and reason, in the order given; the reply
    // asked for is a JSON array of allowed names, empty to allow nobody.
    QStringList lines;
    for (const AutonomousCandidate &candidate : candidates) {
        lines.append(QStringLiteral("- ") + candidate.agent.name + QStringLiteral(" (緊急度: ")
            + SpeakUrgencies::rawValue(candidate.intent.speakUrgency) + QStringLiteral(", 理由: ")
            + candidate.intent.speakReason + QStringLiteral(")"));
    }
    return QStringLiteral(
               "以下のメンバーが自発的に発言を希望しています。会話の流れを考慮して、発言を許可するメンバーを"
               "選んでください。\n\n## 直前のメッセージ\n")
        + Text::graphemePrefix(triggerMessage.content, kApprovalQuote)
        + QStringLiteral("\n\n## 発言希望メンバー\n") + lines.join(QLatin1Char('\n'))
        + QStringLiteral("\n\n## 指示\n発言を許可するメンバーの名前をJSON配列で返してください。\n"
                         "誰も許可しない場合は空配列を返してください。\n\n```json\n[\"メンバー名1\", "
                         "\"メンバー名2\"]\n```");
}

QList<AutonomousCandidate> AutonomousSpeaker::parseFacilitatorApproval(
    const QString &answer, const QList<AutonomousCandidate> &candidates)
{
    // Matches an opening fence with or without a json tag; static, so it is compiled once.
    static const QRegularExpression fence(
        QStringLiteral("```(?:json)?\\s*"), QRegularExpression::UseUnicodePropertiesOption);
    QString text = Text::trimmed(answer);
    const QRegularExpressionMatch match = fence.match(text);
    if (match.hasMatch()) {
        // Only the text after the first fence is kept, cut at the next fence; with no closing
        // fence everything after the opening one stays.
        text = text.mid(match.capturedEnd());
        const qsizetype close = text.indexOf(QLatin1String("```"));
        if (close >= 0)
            text.truncate(close);
    }
    // A last "]" before the first "[" keeps the text whole; it then fails to read as an array.
    const qsizetype open = text.indexOf(QLatin1Char('['));
    const qsizetype end = text.lastIndexOf(QLatin1Char(']'));
    // For example 'Allowed: ["Ann"] ok' is narrowed to '["Ann"]'.
    if (open >= 0 && end > open)
        text = text.mid(open, end - open + 1);

    std::optional<QSet<QString>> names;
    if (const std::optional<QByteArray> bytes = Text::strictUtf8Bytes(text)) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
        if (error.error == QJsonParseError::NoError && document.isArray()) {
            names.emplace();
            for (const QJsonValue &value : document.array()) {
                // One non-string element spoils the whole answer: ["Ann", 1] approves every
                // candidate, not just Ann.
                if (!value.isString()) {
                    names.reset();
                    break;
                }
                // Names are compared in lower case, so "ann" approves Ann; repeated names collapse
                // in the set.
                names->insert(value.toString().toLower());
            }
        }
    }
    // An unreadable answer approves every candidate, while a readable empty array approves nobody.
    if (!names) {
        qCCritical(lcAutonomousSpeaker) << "Failed to parse facilitator approval, approving all";
        return candidates;
    }
    QList<AutonomousCandidate> approved;
    for (const AutonomousCandidate &candidate : candidates) {
        // Approved candidates keep their order; a name matching no candidate is ignored.
        if (names->contains(candidate.agent.name.toLower()))
            approved.append(candidate);
    }
    return approved;
}

bool AutonomousSpeaker::shouldSpeak(const AutonomousCandidate &candidate)
{
    // Both tests must pass; the draw is compared strictly, so with a speakProbability of 0.3 a
    // draw of 0.25 passes and 0.3 fails.
    const AutonomyConfig profile = AutonomyConfig::forRole(candidate.agent.traits.role);
    const double draw = m_random->unit();
    return draw < profile.speakProbability && candidate.intent.speakUrgency >= profile.minUrgencyToSpeak;
}

QCoro::Task<> AutonomousSpeaker::processIntents(QString sessionId, Message triggerMessage,
    QHash<QString, AutonomousIntent> intents, std::optional<Agent> facilitator,
    std::function<void(const Message &message)> onMessage, int depth)
{
    // Gives run a strong reference so the object outlives every suspension even when the caller
    // lets go; this needs the speaker to be owned by a shared_ptr.
    return run(shared_from_this(), std::move(sessionId), std::move(triggerMessage), std::move(intents),
        std::move(facilitator), std::move(onMessage), depth);
}

QCoro::Task<> AutonomousSpeaker::run(std::shared_ptr<AutonomousSpeaker> self, QString sessionId,
    Message triggerMessage, QHash<QString, AutonomousIntent> intents, std::optional<Agent> facilitator,
    std::function<void(const Message &message)> onMessage, int depth)
{
    // Every exception ends here, EngineTaskEnded quietly and the rest logged, so the task never
    // throws to its awaiter.
    try {
        // One mark is taken here and passed unchanged to every level of speak and each of its
        // checkStop calls.
        const EngineGuard::StopMark mark = self->m_guard->mark();
        co_await self->speak(sessionId, triggerMessage, intents, facilitator, onMessage, depth, mark);
    } catch (const EngineTaskEnded &ended) {
        // Ended on purpose (shut down, session gone, run stopped): nothing is left to do.
        qCDebug(lcAutonomousSpeaker, "Task ended early: %s", ended.reasonText());
    } catch (const std::exception &error) {
        qCCritical(lcAutonomousSpeaker).noquote() << "Autonomous speaking failed:" << Error::describe(error);
    } catch (...) {
        qCCritical(lcAutonomousSpeaker) << "Autonomous speaking failed with an unknown error";
    }
}

QCoro::Task<> AutonomousSpeaker::speak(QString sessionId, Message triggerMessage,
    QHash<QString, AutonomousIntent> intents, std::optional<Agent> facilitator,
    std::function<void(const Message &message)> onMessage, int depth, EngineGuard::StopMark mark)
{
    m_guard->checkStop(sessionId, mark);
    if (!EngineSettings::boolean(m_storage, QStringLiteral("autonomous.enabled"), sessionId, true))
        co_return;
    // With the default maximum of 1 only depth 0 speaks, as 1 <= 1 ends the recursive round at
    // depth 1; a maximum of 0 or less ends every round.
    const qint64 maxDepth
        = EngineSettings::integer(m_storage, QStringLiteral("autonomous.maxRecursionDepth"), sessionId, 1);
    if (maxDepth <= depth) {
        qCDebug(lcAutonomousSpeaker).noquote()
            << QStringLiteral("Recursion limit reached (depth=%1, max=%2)").arg(depth).arg(maxDepth);
        co_return;
    }
    std::optional<Session> session;
    // A read failure is treated like a missing session: nobody speaks.
    try {
        session = m_storage.sessions().getSession(sessionId);
    } catch (const DatabaseError &error) {
        qCWarning(lcAutonomousSpeaker, "Nobody speaks, the session could not be read: %s",
            qUtf8Printable(error.description()));
    }
    if (!session)
        co_return;

    // Roster order, so that wishes of equal urgency are taken in a reproducible order.
    QList<AutonomousCandidate> candidates;
    for (const Agent &agent : session->agents) {
        const auto intent = intents.constFind(agent.id);
        // Skips members with no intent, no wish to speak, muted or on vacation; intents for ids
        // not on the roster are never used.
        if (intent == intents.constEnd() || !intent->wantToSpeak || agent.isMuted || agent.isOnVacation)
            continue;
        candidates.append({agent, *intent});
    }
    if (candidates.isEmpty())
        co_return;
    std::stable_sort(candidates.begin(), candidates.end(),
        [](const auto &a, const auto &b) { return a.intent.speakUrgency > b.intent.speakUrgency; });
    // A negative maximum selects nobody.
    const qint64 maxSpeakers = std::max<qint64>(0,
        EngineSettings::integer(m_storage, QStringLiteral("autonomous.maxSpeakersPerRound"), sessionId, 2));
    // With the default of 2 and four candidates the two most urgent are kept; the min keeps the
    // length within the list.
    const QList<AutonomousCandidate> selected
        = candidates.mid(0, std::min<qint64>(maxSpeakers, candidates.size()));
    if (selected.isEmpty())
        co_return;

    // With the default 5000 ms, an agent that last spoke at 10000 ms is skipped until now reaches
    // 15000 ms.
    const qint64 cooldown
        = EngineSettings::integer(m_storage, QStringLiteral("autonomous.cooldownMs"), sessionId, 5000);
    // Read once, so every candidate is judged against the same instant.
    const qint64 now = m_clock->monotonicMs();
    QList<AutonomousCandidate> approved;
    for (const AutonomousCandidate &candidate : selected) {
        if (!shouldSpeak(candidate)) {
            qCDebug(lcAutonomousSpeaker).noquote()
                << QStringLiteral("%1 failed shouldSpeak check").arg(candidate.agent.name);
            continue;
        }
        const auto last = m_cooldowns.constFind(sessionId + QLatin1Char(':') + candidate.agent.id);
        if (last != m_cooldowns.constEnd() && now - *last < cooldown) {
            qCDebug(lcAutonomousSpeaker).noquote() << QStringLiteral("%1 is on cooldown (%2ms < %3ms)")
                                                          .arg(candidate.agent.name)
                                                          .arg(now - *last)
                                                          .arg(cooldown);
            continue;
        }
        approved.append(candidate);
    }
    // The most urgent selected candidate speaks even when it failed the draw or its cooldown.
    if (approved.isEmpty()) {
        approved.append(selected.first());
        qCInfo(lcAutonomousSpeaker).noquote()
            << QStringLiteral("All candidates failed shouldSpeak; auto-approved %1 (highest urgency)")
                   .arg(selected.first().agent.name);
    }

    // The gate runs only with a facilitator and the session's setting on, which is off by default.
    if (facilitator
        && EngineSettings::boolean(
            m_storage, QStringLiteral("facilitator.gateAutonomous"), sessionId, false)) {
        approved = co_await requestFacilitatorApproval(sessionId, *facilitator, approved, triggerMessage);
        // Checked again because a stop may arrive while the facilitator answers.
        m_guard->checkStop(sessionId, mark);
        if (approved.isEmpty()) {
            qCInfo(lcAutonomousSpeaker) << "Facilitator denied all autonomous speakers";
            co_return;
        }
    }

    QList<Message> spoken;
    for (const AutonomousCandidate &candidate : approved) {
        const QString prompt
            = speakerPrompt(candidate.agent, triggerMessage, candidate.intent, session->conversationStyle);
        m_guard->checkSession(sessionId);
        m_guard->checkStop(sessionId, mark);
        const std::optional<QString> triggerId = triggerMessage.id;
        const QStringList none;
        QList<Message> messages;
        std::optional<QString> failure;
        try {
            messages = co_await m_runner->executeAgent(candidate.agent, sessionId, prompt,
                MessageRole::Autonomous, std::nullopt, triggerId, none, std::nullopt);
        } catch (const std::exception &error) {
            // A stopped turn skips only this candidate; the loop goes on to the next one after the
            // guard checks.
            if (isStoppedRun(error)) {
                qCInfo(lcAutonomousSpeaker).noquote()
                    << QStringLiteral("%1's autonomous turn was stopped").arg(candidate.agent.name);
                continue;
            }
            failure = Error::describe(error);
        } catch (...) {
            failure = unknownErrorText();
        }
        // Runs after every turn; a failure is logged only after checkSession has run for the
        // session.
        m_guard->checkRunning();
        if (failure) {
            m_guard->checkSession(sessionId);
            qCCritical(lcAutonomousSpeaker).noquote()
                << QStringLiteral("Execution failed for %1: %2").arg(candidate.agent.name, *failure);
            continue;
        }
        // The cooldown starts at the end of a successful turn; failed or stopped turns start none.
        m_cooldowns.insert(sessionId + QLatin1Char(':') + candidate.agent.id, m_clock->monotonicMs());
        // Each message of the turn is kept and handed to onMessage in order as it is collected.
        for (const Message &message : messages) {
            spoken.append(message);
            if (onMessage)
                onMessage(message);
        }
        qCInfo(lcAutonomousSpeaker).noquote()
            << QStringLiteral("%1 spoke autonomously (urgency=%2)")
                   .arg(candidate.agent.name, SpeakUrgencies::rawValue(candidate.intent.speakUrgency));
    }
    if (spoken.isEmpty())
        co_return;

    // Only the last message spoken this round goes to the reaction engine, and it becomes the
    // trigger of the next round.
    const Message last = spoken.last();
    const std::function<void()> noCallback;
    QHash<QString, AutonomousIntent> next
        = co_await m_reactions->processReactions(sessionId, last, noCallback);
    m_guard->checkStop(sessionId, mark);
    if (next.isEmpty())
        co_return;
    // The deeper round gets the same facilitator, callback and mark; the depth check at its top
    // bounds the recursion.
    co_await speak(sessionId, last, next, facilitator, onMessage, depth + 1, mark);
}

QCoro::Task<QList<AutonomousCandidate>> AutonomousSpeaker::requestFacilitatorApproval(
    QString sessionId, Agent facilitator, QList<AutonomousCandidate> candidates, Message triggerMessage)
{
    // Gives back the candidates unchanged on a failed turn or an empty reply, an empty list on a
    // stopped turn, and otherwise what parseFacilitatorApproval keeps.
    m_guard->checkSession(sessionId);
    // Named locals: GCC 12 destroys temporaries of a co_await expression twice.
    const QString prompt = approvalPrompt(candidates, triggerMessage);
    const std::optional<QString> triggerId = triggerMessage.id;
    const QStringList none;
    const std::optional<std::chrono::milliseconds> wait = std::chrono::milliseconds(kConnectorWait);
    QList<Message> messages;
    std::optional<QString> failure;
    try {
        messages = co_await m_runner->executeAgent(facilitator, sessionId, prompt,
            MessageRole::FacilitatorInternal, std::nullopt, triggerId, none, wait);
    } catch (const std::exception &error) {
        // Approving everyone is the fallback for a failed approval, not for one the user stopped.
        if (isStoppedRun(error)) {
            qCInfo(lcAutonomousSpeaker) << "Facilitator approval was stopped; nobody speaks";
            co_return QList<AutonomousCandidate>();
        }
        failure = Error::describe(error);
    } catch (...) {
        failure = unknownErrorText();
    }
    // Reached after success or failure only, as a stopped turn has already returned.
    m_guard->checkRunning();
    if (failure) {
        qCCritical(lcAutonomousSpeaker).noquote()
            << QStringLiteral("Facilitator approval failed, approving all: %1").arg(*failure);
        co_return candidates;
    }
    if (messages.isEmpty())
        co_return candidates;
    // Only the last message of the facilitator's turn is read as its answer.
    co_return parseFacilitatorApproval(messages.last().content, candidates);
}
