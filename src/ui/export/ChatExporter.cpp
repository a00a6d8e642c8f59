/*
 * Turns a session into an export document; this part holds the rules every format shares and the
 * Markdown writer. generate drops facilitator-internal and reaction messages, then hands the rest
 * to the writer for the chosen format. The writers resolve names through an id-to-agent hash built
 * once per document and group reactions by emoji. They format times through the context's locale
 * and zone, never the machine's. The Markdown text is built line by line in Lines, which reserves
 * an estimated size up front.
 */
#include "ui/export/ChatExporter.h"

#include "common/TimeFormat.h"

#include <algorithm>

namespace {

// Builds a document as lines joined by single line feeds, without one after the last.
class Lines
{
public:
    // The capacity is only a reservation hint; longer text still grows the string.
    explicit Lines(qsizetype capacity) { m_text.reserve(capacity); }
    void add(const QString &line)
    {
        // A flag is used rather than an emptiness test, so an empty first line still gets its
        // separator: add("") then add("a") gives "\na".
        if (m_any)
            m_text += QLatin1Char('\n');
        m_text += line;
        m_any = true;
    }
    // Moves the text out; the builder should not be used afterwards.
    QString take() { return std::move(m_text); }

private:
    QString m_text;
    bool m_any = false;
};

// SQLite's datetime('now') text, "YYYY-MM-DD HH:MM:SS", which sessions created without an
// explicit time hold.
bool isSqliteDateTime(const QString &text)
{
    // Each '0' in the shape accepts any ASCII digit; every other character must match exactly.
    static constexpr char kShape[] = "0000-00-00 00:00:00";
    // sizeof counts the closing NUL, hence the minus one: the shape is 19 characters long.
    if (text.size() != qsizetype(sizeof kShape - 1))
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (kShape[i] == '0' ? (c < u'0' || c > u'9') : c != char16_t(kShape[i]))
            return false;
    }
    return true;
}

bool isSeparator(QChar c)
{
    // Whitespace, the ASCII comma, and the Arabic (U+060C), ideographic (U+3001) and fullwidth
    // (U+FF0C) commas.
    return c.isSpace() || c == QLatin1Char(',') || c == QChar(0x060C) || c == QChar(0x3001)
        || c == QChar(0xFF0C);
}

// The locale's long date pattern without its weekday ("ddd"/"dddd" outside quotes) and the
// separator that joined it to the rest: a leading weekday takes everything up to the next
// blank with it ("dddd, " or a word glued to it), a later one the blanks and commas before it.
QString longDateWithoutWeekday(const QLocale &locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // A quote toggles literal mode, so a 'd' inside quoted text is kept; a doubled quote
        // toggles twice and leaves the mode unchanged.
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        if (quoted || c != QLatin1Char('d'))
            continue;
        qsizetype end = i;
        while (end < format.size() && format.at(end) == QLatin1Char('d'))
            ++end;
        // Runs of one or two 'd' are day numbers; the whole run is skipped.
        if (end - i < 3) {
            i = end - 1;
            continue;
        }
        qsizetype from = i;
        qsizetype to = end;
        // For "dddd, MMMM d, yyyy" the run ends at 4, the first loop takes the comma (to 5), and
        // the second loop takes the space (to 6); removing 0..6 leaves "MMMM d, yyyy". For a
        // trailing " dddd", from instead backs over the space.
        if (from == 0) {
            while (to < format.size() && !format.at(to).isSpace())
                ++to;
            while (to < format.size() && isSeparator(format.at(to)))
                ++to;
        } else {
            while (from > 0 && isSeparator(format.at(from - 1)))
                --from;
        }
        format.remove(from, to - from);
        // Only the first weekday run is removed.
        break;
    }
    // Drops any blanks left at either end after the removal.
    return format.trimmed();
}

void appendTwoDigits(QString &text, int value)
{
    // Only correct for values from 0 to 99; hours and minutes fit, e.g. 7 gives "07".
    text += QLatin1Char(char('0' + value / 10));
    text += QLatin1Char(char('0' + value % 10));
}

} // namespace

QString ChatExporter::generate(
    const Session &session, const QList<Message> &messages, ExportFormat format, const ExportContext &context)
{
    auto left = [](const Message &message) {
        return message.role == MessageRole::FacilitatorInternal || message.role == MessageRole::Reaction;
    };
    // The chat hides these already: usually the list is shared as it is, not copied.
    QList<Message> kept = messages;
    if (std::any_of(messages.cbegin(), messages.cend(), left))
        kept.removeIf(left);
    switch (format) {
    case ExportFormat::Markdown:
        return markdown(session, kept, context);
    case ExportFormat::Html:
        return html(session, kept, context);
    case ExportFormat::Minutes:
        return minutes(session, kept, context);
    }
    // Reached only for a value outside the listed formats; the result is an empty document.
    return {};
}

ChatExporter::AgentLookup ChatExporter::agentsById(const QList<Agent> &agents)
{
    AgentLookup lookup;
    lookup.reserve(agents.size());
    for (const Agent &agent : agents)
        lookup.insert(agent.id, agent);
    return lookup;
}

QString ChatExporter::speakerName(const Message &message, const AgentLookup &agents)
{
    if (message.role == MessageRole::User)
        return QStringLiteral("User");
    if (message.role == MessageRole::System)
        return QStringLiteral("System");
    if (!message.agentId)
        return QStringLiteral("Unknown");
    const auto agent = agents.constFind(*message.agentId);
    return agent != agents.constEnd() ? agent->name : *message.agentId;
}

QString ChatExporter::reactorName(const Reaction &reaction, const AgentLookup &agents)
{
    if (!reaction.agentId)
        return QStringLiteral("You");
    const auto agent = agents.constFind(*reaction.agentId);
    return agent != agents.constEnd() ? agent->name : QStringLiteral("Unknown");
}

QList<ChatExporter::ReactionGroup> ChatExporter::reactionGroups(const QList<Reaction> &reactions)
{
    QList<ReactionGroup> groups;
    // Groups appear in order of each emoji's first use, and reactions keep their stored order
    // inside a group.
    for (const Reaction &reaction : reactions) {
        auto group = std::find_if(groups.begin(), groups.end(),
            [&reaction](const ReactionGroup &g) { return g.emoji == reaction.emoji; });
        if (group == groups.end())
            groups.append({reaction.emoji, {reaction}});
        else
            group->reactions.append(reaction);
    }
    // Code point order, not UTF-16 order: they differ where a surrogate pair meets U+E000–U+FFFF.
    std::sort(groups.begin(), groups.end(),
        [](const ReactionGroup &a, const ReactionGroup &b) { return a.emoji.toUcs4() < b.emoji.toUcs4(); });
    return groups;
}

QString ChatExporter::formatDateTime(const QDateTime &instant, const ExportContext &context)
{
    const QLocale &locale = context.locale;
    // A locale whose long date is "dddd, MMMM d, yyyy" and short time "h:mm AP" gives the pattern
    // "MMMM d, yyyy h:mm AP".
    const QString format
        = longDateWithoutWeekday(locale) + QLatin1Char(' ') + locale.timeFormat(QLocale::ShortFormat);
    return locale.toString(instant.toTimeZone(context.timeZone), format);
}

QString ChatExporter::formatSessionDate(const QString &timestamp, const ExportContext &context)
{
    std::optional<QDateTime> instant = TimeFormat::parseInternetDateTime(timestamp);
    // The SQLite form is tried only after the internet form fails, and only when the text matches
    // that shape exactly.
    if (!instant && isSqliteDateTime(timestamp))
        instant = TimeFormat::parse(timestamp);
    // Unreadable text passes through unchanged, so the header line is always filled.
    return instant ? formatDateTime(*instant, context) : timestamp;
}

QString ChatExporter::formatTime(const QString &timestamp, const ExportContext &context)
{
    const std::optional<QDateTime> instant = TimeFormat::parseInternetDateTime(timestamp);
    if (!instant)
        return timestamp;
    // The instant is moved into the context's zone before the clock time is taken, so the
    // machine's zone never matters.
    const QTime time = instant->toTimeZone(context.timeZone).time();
    QString text;
    // Exactly five characters: two digits, a colon, two digits.
    text.reserve(5);
    appendTwoDigits(text, time.hour());
    text += QLatin1Char(':');
    appendTwoDigits(text, time.minute());
    return text;
}

QString ChatExporter::markdown(
    const Session &session, const QList<Message> &messages, const ExportContext &context)
{
    const AgentLookup agents = agentsById(session.agents);
    // 256 characters for the header, plus each message's content and 48 for its speaker line and
    // separators; two 100-character messages reserve 552.
    qsizetype capacity = 256;
    for (const Message &message : messages)
        capacity += message.content.size() + 48;
    Lines lines(capacity);

    lines.add(QStringLiteral("# ") + session.title);
    lines.add(QString());
    lines.add(QStringLiteral("- **") + tr("日時") + QStringLiteral("**: ")
        + formatSessionDate(session.createdAt, context));
    lines.add(QStringLiteral("- **") + tr("セッションタイプ") + QStringLiteral("**: ")
        + session.purpose.displayName());
    lines.add(QStringLiteral("- **") + tr("会話スタイル") + QStringLiteral("**: ")
        + session.conversationStyle.displayName());
    // The participants line appears only when the session has agents.
    if (!session.agents.isEmpty()) {
        QStringList names;
        for (const Agent &agent : session.agents)
            names.append(agent.name);
        lines.add(QStringLiteral("- **") + tr("参加者") + QStringLiteral("**: ")
            + names.join(QStringLiteral(", ")));
    }
    lines.add(QString());
    lines.add(QStringLiteral("---"));
    lines.add(QString());

    // Each message writes a speaker line, a blank, the content, an optional reaction quote, then a
    // blank, a rule and a blank. The final empty line makes the document end in "---" followed by
    // one line feed.
    for (const Message &message : messages) {
        lines.add(QStringLiteral("**") + speakerName(message, agents) + QStringLiteral("** (")
            + formatTime(message.createdAt, context) + QLatin1Char(')'));
        lines.add(QString());
        lines.add(message.content);
        if (!message.reactions.isEmpty()) {
            lines.add(QString());
            lines.add(QStringLiteral("> ") + markdownReactionLine(message.reactions, agents));
        }
        lines.add(QString());
        lines.add(QStringLiteral("---"));
        lines.add(QString());
    }
    return lines.take();
}

QString ChatExporter::markdownReactionLine(const QList<Reaction> &reactions, const AgentLookup &agents)
{
    QStringList groups;
    // reactionGroups has already put the groups in code point order.
    for (const ReactionGroup &group : reactionGroups(reactions))
        groups.append(markdownReactionGroup(group.emoji, group.reactions, agents));
    return groups.join(QStringLiteral("  "));
}

QString ChatExporter::markdownReactionGroup(
    const QString &emoji, const QList<Reaction> &reactions, const AgentLookup &agents)
{
    QStringList names;
    for (const Reaction &reaction : reactions)
        names.append(reactorName(reaction, agents));
    const QString joined = names.join(QStringLiteral(", "));
    // A single reaction omits the count, e.g. "E (Bob)"; three give "E x3 (You, Alice, Bob)".
    if (reactions.size() == 1)
        return emoji + QStringLiteral(" (") + joined + QLatin1Char(')');
    return emoji + QStringLiteral(" x") + QString::number(reactions.size()) + QStringLiteral(" (") + joined
        + QLatin1Char(')');
}
