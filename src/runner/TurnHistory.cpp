/*
 * Chooses which stored messages make up a turn's conversation history, and renders them as "[time]
 * [speaker] said: …" blocks. A message is left out when it has a routing or reaction role, or when
 * its content looks like a structured routing or intent reply. The list-based functions apply
 * these rules to a whole session held in memory. The repository-based functions read the same kind
 * of windows newest-first, page by page, and reverse them into oldest-first order. formatWindow is
 * the single renderer for both paths, and is where per-message token budgets are applied.
 */
#include "runner/TurnHistory.h"

#include "common/Text.h"
#include "runner/TokenEstimate.h"
#include "runner/TurnText.h"
#include "storage/MessageRepository.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace TurnHistory {

namespace {

// The most messages from others that follow the agent's last one and go into the recent-messages
// section.
constexpr int kRecentFromOthers = 10;
// The smallest page requested from the repository. Larger pages are fetched only when the window
// still needs more messages than this.
constexpr int kPageSize = 64;

bool isExcludedRole(MessageRole role)
{
    return role == MessageRole::FacilitatorInternal || role == MessageRole::Reaction;
}

} // namespace

// Decides by substring tests, not by parsing JSON. A text counts when it both starts with '{' and
// ends with '}', and has the "reaction" and "want_to_speak" keys together, or has "action"
// together with "assignees". For example, {"action":"next","assignees":["a"]} counts, but
// {"action":"next"} alone does not. The "\"action\"" test never matches inside "\"reaction\"",
// because there the letters "action" follow 'e', not a quote.
bool isStructuredReplyJSON(const QString &content)
{
    QString text = Text::trimmed(content);
    // Handles a fenced reply. It takes the first line after the opening fence that starts with
    // '{', and keeps lines up to the next closing fence, or to the end if there is none. Any fence
    // language tag and any prose before the brace are skipped.
    if (text.startsWith(QStringLiteral("```"))) {
        const QStringList lines = text.split(QLatin1Char('\n'));
        qsizetype start = -1;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (Text::trimSpacesAndTabs(lines.at(i)).startsWith(QLatin1Char('{'))) {
                start = i;
                break;
            }
        }
        // A fence with no line starting with '{' clears the text, so the brace checks below return
        // false.
        if (start < 0) {
            text.clear();
        } else {
            qsizetype end = lines.size();
            for (qsizetype i = start + 1; i < lines.size(); ++i) {
                if (Text::trimSpacesAndTabs(lines.at(i)) == QLatin1String("```")) {
                    end = i;
                    break;
                }
            }
            text = Text::trimmed(lines.mid(start, end - start).join(QLatin1Char('\n')));
        }
    }
    if (!text.startsWith(QLatin1Char('{')) || !text.endsWith(QLatin1Char('}')))
        return false;
    const bool isIntent
        = text.contains(QLatin1String("\"reaction\"")) && text.contains(QLatin1String("\"want_to_speak\""));
    if (text.contains(QLatin1String("\"action\"")))
        return isIntent || text.contains(QLatin1String("\"assignees\""));
    return isIntent;
}

// A message survives only if its role is kept and its content is not a structured reply; both
// history windows use this test.
bool isHistoryMessage(const Message &message)
{
    return !isExcludedRole(message.role) && !isStructuredReplyJSON(message.content);
}

// Duplicate agent ids keep the name of the later member in the list, since insert replaces the
// earlier entry.
QHash<QString, QString> memberNames(const QList<Agent> &members)
{
    QHash<QString, QString> names;
    for (const Agent &member : members)
        names.insert(member.id, member.name);
    return names;
}

// Filters by role only, so structured replies remain. This matches recentConversation's rule, not
// historyWindow's.
QList<Message> conversationHistory(const QList<Message> &messages)
{
    QList<Message> kept;
    for (const Message &message : messages) {
        if (!isExcludedRole(message.role))
            kept.append(message);
    }
    return kept;
}

// Each grapheme costs one quarter, plus one quarter for each non-ASCII scalar in it, so the text
// is cut only between whole user-perceived characters. For example, with maxTokens 2 and ten ASCII
// letters, the budget is 8 quarters: eight letters fit, the ninth would cost 9, so the result is
// "abcdefgh" plus the marker. The marker itself is not counted against the budget.
QString cutToTokens(const QString &text, qint64 maxTokens)
{
    // A character counts at most half a token, so a text this short always fits.
    if (maxTokens <= 0 || text.size() <= maxTokens * 2 || estimateTokens(text) <= maxTokens)
        return text;
    // The estimate counts 0.25 per character plus 0.25 per non-ASCII scalar in it; counted in
    // quarters so the sum stays exact.
    const qint64 budget = maxTokens * 4;
    qint64 used = 0;
    qsizetype end = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        qint64 cost = 1;
        for (const char32_t scalar : QStringView(text).mid(end, next - end).toUcs4())
            cost += scalar >= 128 ? 1 : 0;
        if (used + cost > budget)
            break;
        used += cost;
        end = next;
    }
    return text.left(end) + QString::fromUtf8(kTruncatedMarker);
}

// Only the newest message whose content equals budget.answered is exempt from cutting; earlier
// copies with the same text are still cut. With maxTokens at 0 or below, every message goes whole.
QString formatWindow(const QList<Message> &window, const QList<Agent> &members, const QString &userName,
    const MessageBudget &budget)
{
    const QHash<QString, QString> names = memberNames(members);
    qsizetype answered = -1;
    if (budget.answered) {
        for (qsizetype i = window.size() - 1; i >= 0; --i) {
            if (window.at(i).content == *budget.answered) {
                answered = i;
                break;
            }
        }
    }
    QStringList lines;
    lines.reserve(window.size());
    for (qsizetype i = 0; i < window.size(); ++i) {
        if (budget.maxTokens > 0 && i != answered) {
            Message cut = window.at(i);
            cut.content = cutToTokens(cut.content, budget.maxTokens);
            lines.append(TurnText::formatHistoryLine(cut, userName, names));
        } else {
            lines.append(TurnText::formatHistoryLine(window.at(i), userName, names));
        }
    }
    // Messages are separated by a blank line, and an empty window gives an empty string.
    return lines.join(QStringLiteral("\n\n"));
}

// When limit is larger than the number of eligible messages, mid starts at 0 and the whole list is
// kept. The default budget means no message is cut.
QString buildConversationContext(
    const QList<Message> &messages, int limit, const QList<Agent> &members, const QString &userName)
{
    QList<Message> eligible;
    for (const Message &message : messages) {
        if (isHistoryMessage(message))
            eligible.append(message);
    }
    return formatWindow(eligible.mid(std::max<qsizetype>(0, eligible.size() - limit)), members, userName);
}

// Returns an empty string when the agent has no eligible message at all. Otherwise it keeps at
// most the newest ten later messages, after dropping every one whose content exactly equals the
// prompt.
QString recentMessagesFromOthers(const QList<Message> &messages, const QString &agentId,
    const QString &prompt, const QList<Agent> &members, const QString &userName)
{
    QList<Message> eligible;
    for (const Message &message : messages) {
        if (isHistoryMessage(message))
            eligible.append(message);
    }
    qsizetype last = -1;
    for (qsizetype i = eligible.size() - 1; i >= 0; --i) {
        if (eligible.at(i).agentId == agentId) {
            last = i;
            break;
        }
    }
    if (last < 0)
        return {};
    QList<Message> after;
    for (qsizetype i = last + 1; i < eligible.size(); ++i) {
        if (eligible.at(i).content != prompt)
            after.append(eligible.at(i));
    }
    return formatWindow(
        after.mid(std::max<qsizetype>(0, after.size() - kRecentFromOthers)), members, userName);
}

bool windowContainsPrompt(const QList<Message> &window, const QString &prompt)
{
    return std::any_of(
        window.begin(), window.end(), [&](const Message &message) { return message.content == prompt; });
}

// The repository page arrives newest-first, so walking it in reverse gives the oldest-first order
// that callers expect.
QList<Message> recentConversation(const MessageRepository &messages, const QString &sessionId, int limit)
{
    QList<Message> window;
    const auto page = messages.fetchHistoryPage(sessionId, limit, std::nullopt);
    for (auto it = page.rbegin(); it != page.rend(); ++it)
        window.append(it->message);
    return window;
}

// The loop stops once limit messages are kept, or once a page comes back shorter than requested,
// which means the session is exhausted. Structured replies are skipped as they are read. A limit
// of 0 or less returns an empty list without any query. The next page starts at the cursor of the
// previous page's last, oldest, entry.
QList<Message> historyWindow(const MessageRepository &messages, const QString &sessionId, int limit)
{
    QList<Message> newestFirst;
    std::optional<MessageRepository::Cursor> before;
    while (newestFirst.size() < limit) {
        // Structured replies are rare, so the first page normally fills the window.
        const int pageSize = std::max(limit - int(newestFirst.size()), kPageSize);
        const auto page = messages.fetchHistoryPage(sessionId, pageSize, before);
        for (const auto &entry : page) {
            if (isStructuredReplyJSON(entry.message.content))
                continue;
            newestFirst.append(entry.message);
            if (newestFirst.size() == limit)
                break;
        }
        if (page.size() < pageSize)
            break;
        before = page.last().cursor;
    }
    std::reverse(newestFirst.begin(), newestFirst.end());
    return newestFirst;
}

// Reads in two phases: first it finds the agent's own newest non-structured message, then it reads
// only what came after it. This keeps a long session from being loaded in full. The result is the
// same as the list-based overload, except that here every message is cut to maxMessageTokens when
// that value is positive.
QString recentMessagesFromOthers(const MessageRepository &messages, const QString &sessionId,
    const QString &agentId, const QString &prompt, const QList<Agent> &members, const QString &userName,
    qint64 maxMessageTokens)
{
    // The agent's own last history message.
    std::optional<MessageRepository::Cursor> anchor;
    std::optional<MessageRepository::Cursor> before;
    while (!anchor) {
        // This scan is restricted to the agent's own messages; it pages back until one is not a
        // structured reply.
        const auto page = messages.fetchHistoryPage(sessionId, kPageSize, before, std::nullopt, agentId);
        for (const auto &entry : page) {
            if (!isStructuredReplyJSON(entry.message.content)) {
                anchor = entry.cursor;
                break;
            }
        }
        if (anchor || page.size() < kPageSize)
            break;
        before = page.last().cursor;
    }
    if (!anchor)
        return {};

    // The newest history messages after it, the prompt left out.
    QList<Message> newestFirst;
    // The cursor here still points into the agent-only scan, so it must be cleared. Otherwise the
    // second scan would start partway back instead of at the newest message.
    before.reset();
    while (newestFirst.size() < kRecentFromOthers) {
        const auto page = messages.fetchHistoryPage(sessionId, kPageSize, before, anchor);
        for (const auto &entry : page) {
            if (isStructuredReplyJSON(entry.message.content) || entry.message.content == prompt)
                continue;
            newestFirst.append(entry.message);
            if (newestFirst.size() == kRecentFromOthers)
                break;
        }
        if (page.size() < kPageSize)
            break;
        before = page.last().cursor;
    }
    std::reverse(newestFirst.begin(), newestFirst.end());
    return formatWindow(newestFirst, members, userName, MessageBudget {maxMessageTokens, std::nullopt});
}

} // namespace TurnHistory
