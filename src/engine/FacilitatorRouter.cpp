/*
 * Decides which agents answer a user message. A routing prompt is built from the session purpose,
 * the listed members and the message. routeWithFacilitator sends it to the facilitator agent and
 * retries failed or blank answers; after that it falls back to the on-device model when one is
 * available, or else to a discussion. parseRoutingDecision narrows the answer to its JSON, reads
 * the action and maps member names to agent ids. Anything unusable goes to
 * keywordFallbackDecision, which infers a decision from names and keywords. EngineGuard checks
 * around each attempt and await let a shutdown, a deleted session or a user stop end the
 * facilitator's routing.
 */
#include "engine/FacilitatorRouter.h"

#include "clients/FoundationModelConnector.h"
#include "common/Sleeper.h"
#include "common/Text.h"
#include "engine/EngineErrors.h"
#include "engine/EngineGuard.h"
#include "engine/EngineLogging.h"
#include "engine/EngineSettings.h"
#include "runner/AgentTurnRunner.h"
#include "storage/DatabaseManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace std::chrono_literals;

namespace {

// These placeholders are replaced by filledRoutingPrompt, so they must match the marker text in
// routingPrompt and routingRules exactly.
const QString kTeamMembersMarker = QStringLiteral("{{TEAM_MEMBERS}}");
const QString kUserMessageMarker = QStringLiteral("{{USER_MESSAGE}}");

// Adds guidance for the session purpose between the member list and the routing rules. A value
// outside the listed cases reaches the final return and adds nothing to the prompt.
QString purposeSection(SessionPurpose purpose)
{
    switch (purpose.value()) {
    case SessionPurpose::FreeChat:
        return QStringLiteral("## Session Type: Casual Chat\n- Primarily use discuss so everyone can "
                              "participate casually.\n- Use assign if the topic is directed at a specific "
                              "member.\n- No need for rigid routing. Prioritize natural flow.");
    case SessionPurpose::Discussion:
        return QStringLiteral("## Session Type: Discussion\n- Use discuss to have everyone debate topics "
                              "where opinions may differ.\n- Assign specialized questions to appropriate "
                              "members.\n- Consider vote when consensus-building is needed.");
    case SessionPurpose::Brainstorm:
        return QStringLiteral("## Session Type: Brainstorming\n- Prioritize discuss to draw ideas from "
                              "everyone.\n- Avoid assign -- let as many members participate as possible.\n- "
                              "Do not use vote (no evaluation or selection during brainstorming).");
    case SessionPurpose::CodeReview:
        return QStringLiteral("## Session Type: Code Review\n- Actively use the review action for code "
                              "review requests.\n- Specify the implementer in assignees and reviewers in "
                              "reviewers.\n- Assign general questions to appropriate members.");
    case SessionPurpose::DailyStandup:
        return QStringLiteral("## Session Type: Progress Management\n- Use discuss to have everyone report "
                              "in turn.\n- Assign blocker resolution to members who can help.\n- Answer "
                              "progress management questions yourself with self.");
    case SessionPurpose::Learning:
        return QStringLiteral(
            "## Session Type: Learning\n- You are the teacher/mentor. Proactively answer learning questions "
            "yourself with self.\n- Assign to appropriate members when you need supplementary explanations "
            "or different perspectives.\n- Using discuss to quiz everyone for comprehension checks is also "
            "effective.\n- Consider using chain for progressive, step-by-step learning.");
    case SessionPurpose::Creative:
        return QStringLiteral("## Session Type: Creative\n- Set creative themes and direction yourself with "
                              "self.\n- Use discuss to encourage everyone to participate in ideation.\n- Use "
                              "assign to route to members with specific relevant expertise.");
    case SessionPurpose::Task:
        return QStringLiteral(
            "## Session Type: Task Execution\n- Clearly assign tasks to appropriate members. Minimize use of "
            "discuss.\n- Use chain for multi-step tasks that need sequential processing.\n- Handle progress "
            "checks and simple confirmations yourself with self.\n- Write concrete, concise work "
            "instructions in messageToAssignees. No unnecessary preamble.\n- Do not use discuss unless the "
            "entire team needs to weigh in.");
    case SessionPurpose::Research:
        return QStringLiteral(
            "## Session Type: Research\n- Assign different research areas to different members based on the "
            "topic.\n- Divide responsibilities rather than assigning the same topic to everyone to avoid "
            "duplication.\n- Integrate and summarize research findings yourself with self.\n- Use chain for "
            "deep-dive investigations that need progressive exploration.");
    case SessionPurpose::Custom:
        return QStringLiteral(
            "## Session Type: Custom\n- Interpret the intent of the user's custom prompt and route "
            "appropriately.\n- Default to discuss, using assign or chain as needed.");
    }
    return {};
}

// The rules are built once on first use and shared by every prompt. They end with the user-message
// marker, so the user's text is always the last part of the prompt. The JSON shape described here
// is the one parseRoutingDecision reads.
const QString &routingRules()
{
    static const QString rules = QStringLiteral(
        "\n"
        "\n"
        "## Routing Rules\n"
        "- If the user mentions a specific member, assign to that member.\n"
        "- Assign technical questions to members with matching skills.\n"
        "- Use discuss (all-member discussion) for topics where opinions may diverge.\n"
        "- Use self for process management or summary requests that you (the facilitator) should handle.\n"
        "- Use review for code reviews, specifying the implementer in assignees and reviewers in reviewers.\n"
        "- Use chain for multi-step work, specifying member names in order in the array.\n"
        "- Use vote to compare multiple proposals. Everyone responds in parallel and you select the best.\n"
        "\n"
        "## Response Format\n"
        "Respond only in the following JSON format. Do not include any text outside the JSON.\n"
        "\n"
        "```json\n"
        "{\n"
        "  \"action\": \"assign\" | \"discuss\" | \"self\" | \"review\" | \"chain\" | \"vote\",\n"
        "  \"assignees\": [\"member name\"],\n"
        "  \"reviewers\": [\"member name\"],\n"
        "  \"chain\": [\"member name 1\", \"member name 2\"],\n"
        "  \"reason\": \"reason for decision\",\n"
        "  \"messageToAssignees\": \"supplementary instructions for assignees (optional)\"\n"
        "}\n"
        "```\n"
        "\n"
        "- assign: specify assignee member name(s) in assignees\n"
        "- discuss: assignees is empty array (everyone discusses)\n"
        "- self: you answer yourself\n"
        "- review: specify implementer in assignees, reviewer(s) in reviewers\n"
        "- chain: specify member names in processing order in chain array\n"
        "- vote: assignees is empty array (everyone responds in parallel)\n"
        "\n"
        "## User Message\n"
        "{{USER_MESSAGE}}");
    return rules;
}

// Produces Discuss with no assignees, reviewers or chain, carrying only the given reason.
RoutingDecision fallbackDecision(const QString &reason)
{
    RoutingDecision decision;
    decision.action = RoutingAction::Discuss;
    decision.reason = reason;
    return decision;
}

// Muted agents and agents on vacation are left out of the member lists that the prompts show.
bool isListed(const Agent &agent)
{
    return !agent.isMuted && !agent.isOnVacation;
}

// The lines of the first fenced block(s); nothing when no fenced line holds text.
std::optional<QString> fencedBlock(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    QStringList block;
    bool inside = false;
    // A fence opens on any line whose trimmed text starts with three backticks, so ```json counts,
    // but only a bare ``` closes it. Lines of every fenced block are collected untrimmed, and an
    // unclosed fence runs to the end. Example: "intro\n```json\n{...}\n```\nbye" yields "{...}".
    for (const QString &line : lines) {
        const QString bare = Text::trimSpacesAndTabs(line);
        if (!inside) {
            if (bare.startsWith(QLatin1String("```")))
                inside = true;
        } else if (bare == QLatin1String("```")) {
            inside = false;
        } else {
            block.append(line);
        }
    }
    // Text with no fence, or with fences that enclose no lines, gives nullopt, and the caller
    // keeps the whole answer.
    if (block.isEmpty())
        return std::nullopt;
    return block.join(QLatin1Char('\n'));
}

} // namespace

FacilitatorRouter::FacilitatorRouter(DatabaseManager &storage, std::shared_ptr<AgentTurnRunner> runner,
    std::shared_ptr<FoundationModelConnector> onDevice, std::shared_ptr<Sleeper> sleeper,
    std::shared_ptr<EngineGuard> guard)
    : m_storage(storage)
    , m_runner(std::move(runner))
    , m_onDevice(std::move(onDevice))
    , m_sleeper(std::move(sleeper))
    , m_guard(std::move(guard))
{
}

// Returns the prompt with both markers still in place: the members go under Team Members and the
// message goes at the very end.
QString FacilitatorRouter::routingPrompt(SessionPurpose purpose)
{
    return QStringLiteral("You are the facilitator of a group chat.\n"
                          "Receive the user's message and decide which team member(s) should respond.\n"
                          "\n"
                          "## Team Members\n"
                          "{{TEAM_MEMBERS}}\n"
                          "\n")
        + purposeSection(purpose) + routingRules();
}

// Writes one line per agent as "- name: persona (traits: summary)", joined by newlines; an empty
// list gives an empty section.
QString FacilitatorRouter::teamMemberList(const QList<Agent> &listed)
{
    QStringList lines;
    for (const Agent &agent : listed) {
        lines.append(QStringLiteral("- ") + agent.name + QStringLiteral(": ") + agent.persona
            + QStringLiteral(" (traits: ") + agent.traits.summary() + QStringLiteral(")"));
    }
    return lines.join(QLatin1Char('\n'));
}

QString FacilitatorRouter::filledRoutingPrompt(
    SessionPurpose purpose, const QList<Agent> &listed, const QString &message)
{
    QString prompt = routingPrompt(purpose);
    // Members are filled in before the message, so a team-members marker that appears inside the
    // user's message stays as typed.
    prompt.replace(kTeamMembersMarker, teamMemberList(listed));
    prompt.replace(kUserMessageMarker, message);
    return prompt;
}

QCoro::Task<RoutingDecision> FacilitatorRouter::routeWithFacilitator(
    QString sessionId, Agent facilitator, QString userMessage, QList<Agent> roster, SessionPurpose purpose)
{
    // The setting counts retries, not attempts, and negative values are clamped to zero. With the
    // default of 2, the facilitator is asked up to three times, logged as 1/3, 2/3 and 3/3.
    const qint64 maxRetries = std::max<qint64>(
        0, EngineSettings::integer(m_storage, QStringLiteral("facilitator.maxRetries"), sessionId, 2));
    // The facilitator is never offered itself as a member to route to.
    QList<Agent> listed;
    for (const Agent &agent : roster) {
        if (agent.id != facilitator.id && isListed(agent))
            listed.append(agent);
    }
    const QString prompt = filledRoutingPrompt(purpose, listed, userMessage);

    // No attachments are sent with the routing request.
    const QStringList none;
    // The mark is taken once, before the first attempt. A stop of this session, or of all
    // sessions, at any point during routing ends it at the next check, including between retries.
    const EngineGuard::StopMark mark = m_guard->mark();
    for (qint64 attempt = 0;; ++attempt) {
        // Only on the last attempt do failures and blank answers fall through to a fallback or to
        // parsing.
        const bool last = attempt >= maxRetries;
        m_guard->checkSession(sessionId);
        // Asking again after the user's stop would run the facilitator the user just stopped.
        m_guard->checkStop(sessionId, mark);
        std::optional<QString> failure;
        QList<Message> messages;
        try {
            messages = co_await m_runner->executeAgent(facilitator, sessionId, prompt,
                MessageRole::FacilitatorInternal, std::nullopt, std::nullopt, none, std::nullopt);
        } catch (const std::exception &error) {
            // A stopped routing ends the message's processing: asking again, or falling back to
            // a discussion of everyone, would run the very agents the user has just stopped.
            if (isStoppedRun(error)) {
                qCInfo(lcOrchestrator) << "Routing was stopped; no agent answers this message";
                throw EngineTaskEnded {EngineTaskEnded::Reason::Stopped};
            }
            // Any other error becomes failure text and is retried. The stop case is the only
            // exception that leaves the loop.
            failure = Error::describe(error);
        } catch (...) {
            failure = unknownErrorText();
        }
        // The engine may have been shut down while the turn was awaited, so the guard is asked
        // again before the result is used.
        m_guard->checkRunning();

        if (failure) {
            qCCritical(lcOrchestrator).noquote() << QStringLiteral("Routing attempt %1/%2 error: %3")
                                                        .arg(attempt + 1)
                                                        .arg(maxRetries + 1)
                                                        .arg(*failure);
            // Failed attempts are retried at once, without the one-second pause used for empty
            // answers.
            if (!last)
                continue;
            // After the last failure the on-device model gets one try, and its result is returned
            // as is, including its own fallback and failure text.
            if (m_onDevice && m_onDevice->isAvailable()) {
                qCInfo(lcOrchestrator) << "Facilitator failed, falling back to on-device model routing";
                co_return co_await routeWithOnDeviceModel(userMessage, roster, purpose);
            }
            // Without an on-device model the message goes to a discussion, and the facilitator's
            // last failure text travels with the decision.
            RoutingDecision fallback
                = fallbackDecision(QStringLiteral("Facilitator routing failed; fallback to discuss."));
            fallback.failure = failure;
            co_return fallback;
        }

        // The runner returned no messages at all: the loop pauses one second and tries again. The
        // last attempt returns a discuss decision with no failure set.
        if (messages.isEmpty()) {
            qCDebug(lcOrchestrator).noquote()
                << QStringLiteral("Empty facilitator response array, attempt %1/%2")
                       .arg(attempt + 1)
                       .arg(maxRetries + 1);
            if (last)
                co_return fallbackDecision(
                    QStringLiteral("Facilitator returned no response; fallback to discuss."));
            co_await m_sleeper->sleep(1000ms);
            m_guard->checkRunning();
            continue;
        }

        // Only the final message of the turn is read as the decision.
        const QString answer = messages.last().content;
        qCDebug(lcOrchestrator).noquote()
            << QStringLiteral("Facilitator response: %1 chars").arg(answer.size());
        // A blank answer is retried like an empty list. On the last attempt it still goes to
        // parseRoutingDecision rather than to a fixed fallback.
        if (Text::trimmed(answer).isEmpty()) {
            qCDebug(lcOrchestrator).noquote() << QStringLiteral("Empty facilitator response, attempt %1/%2")
                                                     .arg(attempt + 1)
                                                     .arg(maxRetries + 1);
            if (!last) {
                co_await m_sleeper->sleep(1000ms);
                m_guard->checkRunning();
                continue;
            }
        }
        // Parsing never throws: an unusable answer becomes a keyword-fallback decision, so this
        // attempt always returns.
        RoutingDecision decision = parseRoutingDecision(answer, roster);
        qCDebug(lcOrchestrator).noquote()
            << QStringLiteral("Routing decision: action=%1").arg(decision.action.rawValue());
        co_return decision;
    }
}

// Routes without the facilitator agent. The facilitator is listed here too, because only muted and
// vacationing agents are filtered out. There is one try, with no session or stop check, only the
// shutdown check after the await.
QCoro::Task<RoutingDecision> FacilitatorRouter::routeWithOnDeviceModel(
    QString userMessage, QList<Agent> roster, SessionPurpose purpose)
{
    QList<Agent> listed;
    for (const Agent &agent : roster) {
        if (isListed(agent))
            listed.append(agent);
    }
    const QString prompt = filledRoutingPrompt(purpose, listed, userMessage);
    // When respond yields no answer without throwing, the failure text stays empty and the
    // fallback carries that empty text.
    std::optional<QString> answer;
    QString failure;
    try {
        answer = co_await m_onDevice->respond(prompt, std::nullopt);
    } catch (const std::exception &error) {
        failure = Error::describe(error);
    } catch (...) {
        failure = unknownErrorText();
    }
    m_guard->checkRunning();
    if (!answer) {
        qCCritical(lcOrchestrator).noquote()
            << QStringLiteral("On-device model routing failed: %1").arg(failure);
        RoutingDecision fallback
            = fallbackDecision(QStringLiteral("Routing fallback; all agents participate."));
        fallback.failure = failure;
        co_return fallback;
    }
    // The on-device answer goes through the same parsing and keyword fallback as the
    // facilitator's.
    co_return parseRoutingDecision(*answer, roster);
}

// The answer is narrowed before parsing: it is trimmed, the fenced block is taken if there is one,
// and the text is cut from the first "{" to the last "}". Example: "Here: {\"action\":\"discuss\"}
// thanks" becomes {"action":"discuss"}. Each failing step passes the raw, untrimmed answer to
// keywordFallbackDecision, not the narrowed text.
RoutingDecision FacilitatorRouter::parseRoutingDecision(const QString &answer, const QList<Agent> &roster)
{
    qCDebug(lcOrchestrator).noquote()
        << QStringLiteral("parseRoutingDecision input: %1 chars").arg(answer.size());
    QString text = Text::trimmed(answer);
    if (std::optional<QString> block = fencedBlock(text)) {
        text = *block;
        qCDebug(lcOrchestrator).noquote()
            << QStringLiteral("Extracted from code fence: %1 chars").arg(text.size());
    }
    // A last "}" before the first "{" keeps the text whole, as a missing brace does.
    const qsizetype open = text.indexOf(QLatin1Char('{'));
    const qsizetype close = text.lastIndexOf(QLatin1Char('}'));
    if (open >= 0 && close >= open)
        text = text.mid(open, close - open + 1);
    qCDebug(lcOrchestrator).noquote() << QStringLiteral("JSON to parse: %1 chars").arg(text.size());

    // Text that has no strict UTF-8 encoding never reaches the JSON parser.
    const std::optional<QByteArray> bytes = Text::strictUtf8Bytes(text);
    if (!bytes) {
        qCCritical(lcOrchestrator) << "Routing: could not convert to UTF-8 data, trying keyword fallback";
        return keywordFallbackDecision(answer, roster);
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        qCCritical(lcOrchestrator).noquote()
            << QStringLiteral("Routing: JSON parse error: %1").arg(error.errorString());
        return keywordFallbackDecision(answer, roster);
    }
    const QJsonObject object = document.object();
    // An array or scalar document gives an empty object here, so this one test rejects
    // non-objects, empty objects and a missing or non-string action alike.
    if (!document.isObject() || object.isEmpty() || !object.value(QLatin1String("action")).isString()) {
        qCCritical(lcOrchestrator) << "Routing: no 'action' field in JSON response";
        return keywordFallbackDecision(answer, roster);
    }
    const QString actionText = object.value(QLatin1String("action")).toString();
    // An action text that fromRawValue does not recognise counts as unparsable, just as bad JSON
    // does.
    const std::optional<RoutingAction> action = RoutingAction::fromRawValue(actionText);
    if (!action) {
        qCCritical(lcOrchestrator).noquote()
            << QStringLiteral("Routing: unknown action value '%1'").arg(actionText);
        return keywordFallbackDecision(answer, roster);
    }

    // Names are matched case-insensitively by lowering both sides; when two agents share a name in
    // any case, the first in roster order wins. The whole roster is searched, so muted agents,
    // vacationing agents and the facilitator can be named in a decision.
    QHash<QString, QString> nameToId;
    for (const Agent &agent : roster) {
        const QString key = agent.name.toLower();
        if (!nameToId.contains(key))
            nameToId.insert(key, agent.id);
    }
    RoutingDecision decision;
    decision.action = *action;
    // Each list is nullopt when its field is absent or is not a usable array, while a list holding
    // only unknown names resolves to an empty list.
    decision.assignees = resolveAgentIds(object.value(QLatin1String("assignees")), nameToId);
    decision.reviewers = resolveAgentIds(object.value(QLatin1String("reviewers")), nameToId);
    decision.chain = resolveAgentIds(object.value(QLatin1String("chain")), nameToId);
    const QJsonValue reason = object.value(QLatin1String("reason"));
    // A missing or non-string reason becomes an empty string, and messageToAssignees stays unset
    // unless it is a string.
    decision.reason = reason.isString() ? reason.toString() : QString();
    const QJsonValue message = object.value(QLatin1String("messageToAssignees"));
    if (message.isString())
        decision.messageToAssignees = message.toString();
    return decision;
}

// Guesses a decision from the raw answer when no JSON could be used. Matching is case-sensitive
// substring search, so a name inside a longer word also counts, and the facilitator is skipped.
// Example: with agents Ann, Bo and Cy, "Ann and Bo answer" assigns both. Naming all three, or
// using any keyword, gives discuss, and naming none also gives discuss.
RoutingDecision FacilitatorRouter::keywordFallbackDecision(const QString &answer, const QList<Agent> &roster)
{
    // Any one of these keywords anywhere in the answer selects discuss, whatever names appear.
    static const QStringList keywords {QStringLiteral("全員"), QStringLiteral("みんな"),
        QStringLiteral("discuss"), QStringLiteral("everyone"), QStringLiteral("all members"),
        QStringLiteral("議論"), QStringLiteral("ディスカッション")};
    QStringList ids;
    QStringList names;
    for (const Agent &agent : roster) {
        if (!agent.isFacilitator && answer.contains(agent.name)) {
            ids.append(agent.id);
            names.append(agent.name);
        }
    }
    const bool hasKeyword
        = std::any_of(keywords.begin(), keywords.end(), [&](const QString &k) { return answer.contains(k); });
    // Three or more named agents are taken as a call for everyone rather than as a long
    // assignment.
    if (hasKeyword || ids.size() >= 3) {
        qCDebug(lcOrchestrator) << "Keyword fallback → discuss (keywords or 3+ agents mentioned)";
        return fallbackDecision(QStringLiteral("Inferred from facilitator response keywords (discuss)"));
    }
    if (ids.isEmpty()) {
        qCDebug(lcOrchestrator) << "Keyword fallback → discuss (no agent names found)";
        return fallbackDecision(
            QStringLiteral("Could not parse facilitator response; falling back to all-member discussion"));
    }
    const QString joined = names.join(QStringLiteral(", "));
    qCDebug(lcOrchestrator).noquote() << QStringLiteral("Keyword fallback → assign to %1").arg(joined);
    RoutingDecision decision;
    decision.action = RoutingAction::Assign;
    // Assignee ids follow roster order, not the order in which the answer names them.
    decision.assignees = ids;
    decision.reason = QStringLiteral("Inferred from facilitator response keywords → ") + joined;
    return decision;
}

// Returns nullopt, not an empty list, for a non-array or an empty array. It also returns nullopt
// at the first non-string element, dropping ids already resolved. Unknown names are skipped, and a
// repeated name gives its id twice. Example: ["ann","Zed"] with Ann in the roster gives [Ann's
// id], while ["Ann", 3] gives nullopt.
std::optional<QStringList> FacilitatorRouter::resolveAgentIds(
    const QJsonValue &value, const QHash<QString, QString> &nameToId)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    if (array.isEmpty())
        return std::nullopt;
    QStringList ids;
    for (const QJsonValue &element : array) {
        if (!element.isString())
            return std::nullopt;
        const auto found = nameToId.constFind(element.toString().toLower());
        if (found != nameToId.constEnd())
            ids.append(*found);
    }
    return ids;
}
