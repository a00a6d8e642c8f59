/*
 * Writes the meeting-minutes export as Markdown text. minutes() writes a basic-information block,
 * then calls one helper for each section in a fixed order: agenda, discussion summary, key
 * statements, decisions, per-participant positions and statistics. The helpers choose what to
 * quote by simple heuristics: length and reaction counts score messages, and decision keywords are
 * searched only in the last stretch of the conversation. condense flattens and shortens every
 * quoted message. All helpers read the same message list and the agent lookup that minutes()
 * builds once; unlike the HTML writer, nothing here is escaped.
 */
#include "common/Text.h"
#include "common/TimeFormat.h"
#include "ui/export/ChatExporter.h"

#include <algorithm>
#include <charconv>

namespace {

// Graphemes of the first user message kept as the agenda before "..." is added.
constexpr int kAgendaLimit = 200;
// Length cap in the per-phase score. With 10 points per reaction, a message of 200 or more
// graphemes scores the same as 20 reactions on an empty one.
constexpr int kPhaseScoreCap = 200;
// Length cap for key statements (20 per reaction) and for each agent's main statement in positions
// (10 per reaction).
constexpr int kStatementScoreCap = 300;
// Messages with fewer graphemes than this after trimming never become key statements.
constexpr int kStatementMinimum = 30;
constexpr int kStatementCount = 8;
// The decision window covers at least this many final messages, or all of them when there are
// fewer.
constexpr int kDecisionWindowMinimum = 3;

const QString kEllipsis = QStringLiteral("...");

// Recognises LF, VT, FF, CR, NEL and the Unicode line and paragraph separators, the same set that
// boldPattern excludes.
bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// min(characters, cap), counting no further than needed.
qsizetype cappedCount(QStringView text, qsizetype cap)
{
    return Text::graphemeCountUpTo(text, cap);
}

// Code point order, as the minutes sort names.
bool codePointLess(const QString &a, const QString &b)
{
    // Compares whole code points, so the order differs from QString's UTF-16 comparison only for
    // characters above U+FFFF, which sort after every BMP character here.
    return a.toUcs4() < b.toUcs4();
}

QString joinLines(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n'));
}

// The first of the highest-scoring messages, or nothing for an empty range.
template<typename Score> const Message *best(const QList<const Message *> &messages, Score score)
{
    // Only a strictly higher score replaces the current pick, so ties keep the earlier message.
    // The !top test makes the first message win even with a score of 0.
    const Message *top = nullptr;
    qsizetype topScore = 0;
    for (const Message *message : messages) {
        const qsizetype value = score(*message);
        if (!top || value > topScore) {
            top = message;
            topScore = value;
        }
    }
    return top;
}

} // namespace

// decisions() lowers both these phrases and the message text, so the English entries match in any
// case. A match is a plain substring test anywhere in the message.
const QStringList &ChatExporter::decisionKeywords()
{
    static const QStringList keywords = {QStringLiteral("結論"), QStringLiteral("まとめ"),
        QStringLiteral("合意"), QStringLiteral("決定"), QStringLiteral("結果"), QStringLiteral("最終的に"),
        QStringLiteral("以上"), QStringLiteral("アクション"), QStringLiteral("次のステップ"),
        QStringLiteral("ということで"), QStringLiteral("ことにしましょう"), QStringLiteral("しましょう"),
        QStringLiteral("in conclusion"), QStringLiteral("to summarize"), QStringLiteral("agreed"),
        QStringLiteral("decided"), QStringLiteral("action item"), QStringLiteral("next step")};
    return keywords;
}

// Trims the text, splits it at every line break, trims each line horizontally, drops empty lines
// and joins the rest with single spaces. It then keeps at most limit graphemes and adds "..." only
// when something was cut. The loop runs up to i == size so the final line, which has no break
// after it, is flushed. Example: " a\n\n  b \n" gives "a b" with limit 100, and "a ..." with limit
// 2.
QString ChatExporter::condense(const QString &text, int limit)
{
    const QString whole = Text::trimmed(text);
    QString joined;
    joined.reserve(whole.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i <= whole.size(); ++i) {
        if (i < whole.size() && !isLineBreak(whole.at(i)))
            continue;
        const QString line = Text::trimHorizontal(whole.mid(start, i - start));
        if (!line.isEmpty()) {
            if (!joined.isEmpty())
                joined += QLatin1Char(' ');
            joined += line;
        }
        start = i + 1;
    }
    // A prefix of equal size means nothing was cut. The ellipsis is not counted in the limit, so
    // the result can reach limit + 3 characters.
    const QString cut = Text::graphemePrefix(joined, limit);
    if (cut.size() == joined.size())
        return joined;
    return cut + kEllipsis;
}

// Uses the first User message, trimmed and cut to kAgendaLimit graphemes; unlike condense, its
// line breaks are kept. Without any user message, the session purpose's summary stands in.
QString ChatExporter::agenda(const QList<Message> &messages, const Session &session)
{
    const auto first = std::find_if(messages.cbegin(), messages.cend(),
        [](const Message &message) { return message.role == MessageRole::User; });
    if (first == messages.cend())
        return session.purpose.summary();
    const QString content = Text::trimmed(first->content);
    const QString cut = Text::graphemePrefix(content, kAgendaLimit);
    return cut.size() == content.size() ? content : cut + kEllipsis;
}

// Ignores System messages. Up to three remaining messages are listed one by one; longer
// conversations are split into three phases. Each phase block lists its distinct speakers in code
// point order and quotes its best message, scored at 10 per reaction plus length capped at
// kPhaseScoreCap.
QString ChatExporter::discussionSummary(const QList<Message> &messages, const AgentLookup &agents)
{
    QList<const Message *> conversation;
    for (const Message &message : messages) {
        if (message.role != MessageRole::System)
            conversation.append(&message);
    }
    if (conversation.isEmpty())
        return tr("(議論はまだ行われていません)");
    if (conversation.size() <= 3) {
        QStringList lines;
        for (const Message *message : std::as_const(conversation)) {
            lines.append(QStringLiteral("- **") + speakerName(*message, agents) + QStringLiteral("**: ")
                + condense(message->content, 100));
        }
        return joinLines(lines);
    }

    const qsizetype n = conversation.size();
    const qsizetype third = n / 3;
    const struct
    {
        QString label;
        qsizetype from, to;
    } phases[] = {{tr("序盤"), 0, third}, {tr("中盤"), third, 2 * third}, {tr("終盤"), 2 * third, n}};
    QStringList blocks;
    for (const auto &phase : phases) {
        const QList<const Message *> part = conversation.mid(phase.from, phase.to - phase.from);
        QStringList speakers;
        for (const Message *message : part) {
            const QString name = speakerName(*message, agents);
            if (!speakers.contains(name))
                speakers.append(name);
        }
        std::sort(speakers.begin(), speakers.end(), codePointLess);
        // part is never empty (see the phase bounds), so top is never null below.
        const Message *top = best(part, [](const Message &message) {
            return 10 * message.reactions.size() + cappedCount(message.content, kPhaseScoreCap);
        });
        blocks.append(QStringLiteral("### ") + phase.label + QLatin1Char('\n') + QStringLiteral("- ")
            + tr("発言者") + QStringLiteral(": ") + speakers.join(QStringLiteral(", ")) + QLatin1Char('\n')
            + QStringLiteral("- ") + tr("主な話題") + QStringLiteral(": ") + speakerName(*top, agents)
            + QStringLiteral(" — ") + condense(top->content, 120));
    }
    return blocks.join(QStringLiteral("\n\n"));
}

// Skips System messages and those shorter than kStatementMinimum after trimming. Each remaining
// message scores 20 per reaction plus its length capped at 300. The stable sort keeps conversation
// order among equal scores, and the first kStatementCount are kept. Example: a 400-grapheme
// message with no reactions scores 300, so a 100-grapheme one with 11 reactions (320) ranks above
// it.
QStringList ChatExporter::keyStatements(const QList<Message> &messages, const AgentLookup &agents)
{
    struct Candidate
    {
        const Message *message;
        qsizetype score;
    };
    QList<Candidate> candidates;
    for (const Message &message : messages) {
        if (message.role == MessageRole::System)
            continue;
        // Counting stops at the minimum, so long messages are not counted in full just to pass
        // this test.
        if (cappedCount(Text::trimmedView(message.content), kStatementMinimum) < kStatementMinimum)
            continue;
        candidates.append(
            {&message, 20 * message.reactions.size() + cappedCount(message.content, kStatementScoreCap)});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
        [](const Candidate &a, const Candidate &b) { return a.score > b.score; });
    QStringList lines;
    for (qsizetype i = 0; i < std::min<qsizetype>(candidates.size(), kStatementCount); ++i)
        lines.append(keyStatementLine(*candidates.at(i).message, agents));
    return lines;
}

// Appends one emoji per reaction, in stored order, so repeated reactions repeat their emoji.
QString ChatExporter::keyStatementLine(const Message &message, const AgentLookup &agents)
{
    QString line = QStringLiteral("- **") + speakerName(message, agents) + QStringLiteral("**: ")
        + condense(message.content, 150);
    if (!message.reactions.isEmpty()) {
        line += QStringLiteral(" [");
        for (const Reaction &reaction : message.reactions)
            line += reaction.emoji;
        line += QLatin1Char(']');
    }
    return line;
}

// Searches only the last max(n/4, 3) messages, capped at n; n = 20 searches indices 15 to 19, and
// n = 2 searches both. Every role in the window can match, User and System included. Without any
// match, it quotes the latest Agent or Autonomous message in the window. Failing that, or for an
// empty list, it returns the fixed notice.
QString ChatExporter::decisions(const QList<Message> &messages, const AgentLookup &agents)
{
    const qsizetype n = messages.size();
    const qsizetype windowSize = std::min(n, std::max<qsizetype>(n / 4, kDecisionWindowMinimum));
    const qsizetype windowStart = n - windowSize;

    // Built once on first call and shared after; static local initialisation is thread-safe.
    static const QStringList lowered = [] {
        QStringList keywords;
        for (const QString &keyword : decisionKeywords())
            keywords.append(keyword.toLower());
        return keywords;
    }();
    QStringList lines;
    for (qsizetype i = windowStart; i < n; ++i) {
        const Message &message = messages.at(i);
        const QString content = message.content.toLower();
        const bool matches = std::any_of(lowered.cbegin(), lowered.cend(),
            [&content](const QString &keyword) { return content.contains(keyword); });
        if (matches) {
            lines.append(QStringLiteral("- **") + speakerName(message, agents) + QStringLiteral("**: ")
                + condense(message.content, 200));
        }
    }
    if (!lines.isEmpty())
        return joinLines(lines);

    // i is signed, so the loop ends even when windowStart is 0.
    for (qsizetype i = n - 1; i >= windowStart; --i) {
        const Message &message = messages.at(i);
        if (message.role == MessageRole::Agent || message.role == MessageRole::Autonomous) {
            return QStringLiteral("- **") + speakerName(message, agents) + QStringLiteral("** (")
                + tr("最終発言") + QStringLiteral("): ") + condense(message.content, 200);
        }
    }
    return tr("(明示的な決定事項は抽出されませんでした)");
}

// Starts with a User block (message count and first message) when any user message exists. Then
// comes one block per session agent, in session order, for agents with at least one message. The
// autonomous-count and reactions-received lines appear only when non-zero, and the main statement
// is the best message at 10 per reaction plus length capped at 300.
QStringList ChatExporter::positions(const QList<Message> &messages, const Session &session)
{
    QStringList blocks;
    qsizetype userCount = 0;
    const Message *firstFromUser = nullptr;
    for (const Message &message : messages) {
        if (message.role != MessageRole::User)
            continue;
        if (!firstFromUser)
            firstFromUser = &message;
        ++userCount;
    }
    if (firstFromUser) {
        blocks.append(QStringLiteral("### User\n- ") + tr("発言数") + QStringLiteral(": ")
            + QString::number(userCount) + QStringLiteral("\n- ") + tr("最初の発言") + QStringLiteral(": ")
            + condense(firstFromUser->content, 80));
    }

    for (const Agent &agent : session.agents) {
        QList<const Message *> own;
        for (const Message &message : messages) {
            // An empty optional never equals an id, so messages without agentId count for no
            // agent.
            if (message.agentId == agent.id)
                own.append(&message);
        }
        if (own.isEmpty())
            continue;
        qsizetype autonomous = 0;
        qsizetype reactions = 0;
        for (const Message *message : std::as_const(own)) {
            autonomous += message->role == MessageRole::Autonomous;
            reactions += message->reactions.size();
        }
        QString block = QStringLiteral("### ") + agent.name + QStringLiteral("\n- ") + tr("コネクタ")
            + QStringLiteral(": ") + agent.connector + QStringLiteral("\n- ") + tr("発言数")
            + QStringLiteral(": ") + QString::number(own.size()) + QLatin1Char('\n');
        if (autonomous > 0)
            block += QStringLiteral("- ") + tr("自発的発言") + QStringLiteral(": ")
                + QString::number(autonomous) + tr("回") + QLatin1Char('\n');
        if (reactions > 0)
            block += QStringLiteral("- ") + tr("受けたリアクション") + QStringLiteral(": ")
                + QString::number(reactions) + tr("件") + QLatin1Char('\n');
        // own is non-empty here, so top is never null.
        const Message *top = best(own, [](const Message &message) {
            return 10 * message.reactions.size() + cappedCount(message.content, kStatementScoreCap);
        });
        block += QStringLiteral("- ") + tr("主な発言") + QStringLiteral(": ") + condense(top->content, 100);
        blocks.append(block);
    }
    return blocks;
}

// Produces the total (System included), the user count, per-agent counts and the reaction total.
// Duration is measured from the first to the last message's createdAt and is left out if either
// fails to parse. The summed execution time appears only when it reaches 1 ms.
QStringList ChatExporter::statistics(const QList<Message> &messages, const Session &session)
{
    QStringList lines;
    lines.append(QStringLiteral("- **") + tr("総メッセージ数") + QStringLiteral("**: ")
        + QString::number(messages.size()));
    qsizetype fromUser = 0;
    qsizetype reactions = 0;
    qint64 executionMs = 0;
    QHash<QString, qsizetype> byAgent;
    for (const Message &message : messages) {
        fromUser += message.role == MessageRole::User;
        reactions += message.reactions.size();
        if (message.metadata.executionTimeMs)
            executionMs += *message.metadata.executionTimeMs;
        if (message.agentId)
            ++byAgent[*message.agentId];
    }
    lines.append(QStringLiteral("- **User**: ") + QString::number(fromUser) + tr("件"));
    // Lists agents in session order and only those with messages; counts for ids outside the
    // session are gathered but never shown.
    for (const Agent &agent : session.agents) {
        const qsizetype count = byAgent.value(agent.id);
        if (count > 0)
            lines.append(QStringLiteral("- **") + agent.name + QStringLiteral("**: ") + QString::number(count)
                + tr("件"));
    }
    lines.append(QStringLiteral("- **") + tr("リアクション数") + QStringLiteral("**: ")
        + QString::number(reactions) + tr("件"));
    if (!messages.isEmpty()) {
        const std::optional<QDateTime> first = TimeFormat::parseInternetDateTime(messages.first().createdAt);
        const std::optional<QDateTime> last = TimeFormat::parseInternetDateTime(messages.last().createdAt);
        if (first && last) {
            const double seconds = double(first->msecsTo(*last)) / 1000.0;
            lines.append(
                QStringLiteral("- **") + tr("所要時間") + QStringLiteral("**: ") + formatDuration(seconds));
        }
    }
    if (executionMs >= 1) {
        lines.append(QStringLiteral("- **") + tr("AI実行時間合計") + QStringLiteral("**: ")
            + formatOneDecimal(double(executionMs) / 1000.0) + tr("秒"));
    }
    return lines;
}

// Truncates toward zero, then picks a form. Under a minute shows seconds only, and under an hour
// shows minutes plus any non-zero seconds: 125 gives 2 minutes 5 seconds, 120 gives just 2
// minutes. Longer spans show hours and minutes with seconds dropped: 3725 gives 1 hour 2 minutes.
QString ChatExporter::formatDuration(double seconds)
{
    const qint64 s = qint64(seconds); // toward zero
    if (s <= 59)
        return QString::number(s) + tr("秒");
    if (s <= 3599) {
        const qint64 minutes = s / 60;
        const qint64 rest = s % 60;
        if (rest == 0)
            return QString::number(minutes) + tr("分");
        return QString::number(minutes) + tr("分") + QString::number(rest) + tr("秒");
    }
    return QString::number(s / 3600) + tr("時間") + QString::number((s / 60) % 60) + tr("分");
}

// std::to_chars ignores the locale, so the decimal separator is always a period. It rounds to one
// fractional digit. A value too long for the 64-byte buffer yields an empty string.
QString ChatExporter::formatOneDecimal(double value)
{
    char buffer[64];
    const std::to_chars_result result
        = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    if (result.ec != std::errc())
        return QString();
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

// Sections always appear in this order, each heading followed by a blank line and separated by
// blank lines. The participants line appears only when the session has agents. Appending a
// QStringList adds each of its lines as its own element before the final newline join.
QString ChatExporter::minutes(
    const Session &session, const QList<Message> &messages, const ExportContext &context)
{
    const AgentLookup agents = agentsById(session.agents);
    QStringList elements;
    elements.append(QStringLiteral("# ") + tr("議事録") + QStringLiteral(": ") + session.title);
    elements.append(QString());
    elements.append(QStringLiteral("## ") + tr("基本情報"));
    elements.append(QString());
    elements.append(QStringLiteral("- **") + tr("日時") + QStringLiteral("**: ")
        + formatSessionDate(session.createdAt, context));
    if (!session.agents.isEmpty()) {
        QStringList names;
        for (const Agent &agent : session.agents)
            names.append(agent.name);
        elements.append(QStringLiteral("- **") + tr("参加者") + QStringLiteral("**: ")
            + names.join(QStringLiteral(", ")));
    }
    elements.append(QStringLiteral("- **") + tr("セッションタイプ") + QStringLiteral("**: ")
        + session.purpose.displayName());
    elements.append(QStringLiteral("- **") + tr("会話スタイル") + QStringLiteral("**: ")
        + session.conversationStyle.displayName());

    auto section = [&elements](const QString &heading) {
        elements.append(QStringLiteral("## ") + heading);
        elements.append(QString());
    };
    elements.append(QString());
    section(tr("議題・テーマ"));
    elements.append(agenda(messages, session));
    elements.append(QString());
    section(tr("議論の概要"));
    elements.append(discussionSummary(messages, agents));
    elements.append(QString());
    section(tr("主な発言"));
    const QStringList statements = keyStatements(messages, agents);
    // keyStatements can find nothing, so a placeholder keeps the section from being empty.
    if (statements.isEmpty())
        elements.append(tr("(該当する発言なし)"));
    else
        elements.append(statements);
    elements.append(QString());
    section(tr("決定事項・結論"));
    elements.append(decisions(messages, agents));
    elements.append(QString());
    section(tr("参加者の立場・意見まとめ"));
    elements.append(positions(messages, session));
    elements.append(QString());
    section(tr("統計"));
    elements.append(statistics(messages, session));
    return joinLines(elements);
}
