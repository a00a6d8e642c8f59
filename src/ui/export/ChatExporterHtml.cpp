/*
 * Renders a conversation as one self-contained HTML page: a header with the title, date, purpose,
 * style and participants, one aligned bubble per message, and a footer with the export time and
 * message count. html() builds the whole page in a single pre-reserved string and inlines the
 * stylesheet, so the page needs no other files. Every piece of session or message text passes
 * through escapeHTML before insertion. Message bodies go through formatBubbleContent, which
 * escapes first and only then adds its own strong, code and br tags. Date and time text is
 * formatted from the ExportContext it is given.
 */
#include "common/Text.h"
#include "ui/export/ChatExporter.h"

#include <QRegularExpression>

namespace {

// Written exactly as browsers and printers have always received it; the fonts name the
// desktop faces of every platform the page may be opened on.
const char kStyleSheet[] = R"css(* {
    margin: 0;
    padding: 0;
    box-sizing: border-box;
}
body {
    font-family: -apple-system, BlinkMacSystemFont, "Hiragino Sans",
                 "Hiragino Kaku Gothic ProN", "Noto Sans JP",
                 "Segoe UI", sans-serif;
    background: #f5f5f7;
    color: #1d1d1f;
    line-height: 1.6;
    -webkit-print-color-adjust: exact;
    print-color-adjust: exact;
}
.container {
    max-width: 800px;
    margin: 0 auto;
    padding: 24px 16px;
}
.chat-header {
    background: #ffffff;
    border-radius: 16px;
    padding: 24px;
    margin-bottom: 16px;
    box-shadow: 0 1px 3px rgba(0,0,0,0.06);
}
.chat-header h1 {
    font-size: 22px;
    font-weight: 700;
    margin-bottom: 12px;
    color: #1d1d1f;
}
.meta {
    display: flex;
    flex-wrap: wrap;
    gap: 16px;
    margin-bottom: 8px;
    font-size: 13px;
    color: #6e6e73;
}
.meta-item strong {
    color: #1d1d1f;
}
.participants {
    font-size: 13px;
    color: #6e6e73;
}
.participants strong {
    color: #1d1d1f;
}
.chat-body {
    display: flex;
    flex-direction: column;
    gap: 12px;
}
.message {
    display: flex;
    align-items: flex-start;
    gap: 10px;
    max-width: 85%;
}
.message-left {
    align-self: flex-start;
}
.message-right {
    align-self: flex-end;
    flex-direction: row-reverse;
}
.avatar {
    width: 36px;
    height: 36px;
    border-radius: 10px;
    display: flex;
    align-items: center;
    justify-content: center;
    flex-shrink: 0;
    color: white;
    font-weight: 700;
    font-size: 14px;
}
.avatar-user {
    background: #007aff;
}
.bubble-wrapper {
    display: flex;
    flex-direction: column;
    gap: 2px;
    min-width: 0;
}
.sender-info {
    display: flex;
    align-items: center;
    gap: 6px;
    padding: 0 4px;
}
.sender-name {
    font-size: 11px;
    font-weight: 600;
    color: #6e6e73;
}
.timestamp {
    font-size: 10px;
    color: #aeaeb2;
}
.exec-time {
    font-size: 9px;
    color: #c7c7cc;
    font-variant-numeric: tabular-nums;
}
.bubble {
    padding: 10px 14px;
    border-radius: 14px;
    font-size: 14px;
    line-height: 1.5;
    word-break: break-word;
}
.bubble code {
    background: rgba(0,0,0,0.06);
    padding: 1px 5px;
    border-radius: 4px;
    font-family: "SF Mono", "Menlo", monospace;
    font-size: 12px;
}
.bubble-agent {
    background: #ffffff;
    box-shadow: 0 1px 2px rgba(0,0,0,0.05);
}
.bubble-user {
    background: #007aff;
    color: #ffffff;
}
.bubble-user code {
    background: rgba(255,255,255,0.2);
    color: #ffffff;
}
.reactions {
    display: flex;
    flex-wrap: wrap;
    gap: 4px;
    padding: 2px 4px;
}
.reaction {
    font-size: 12px;
    background: #f2f2f7;
    padding: 2px 8px;
    border-radius: 12px;
    cursor: default;
}
.chat-footer {
    margin-top: 24px;
    padding: 16px 24px;
    background: #ffffff;
    border-radius: 16px;
    box-shadow: 0 1px 3px rgba(0,0,0,0.06);
    font-size: 12px;
    color: #aeaeb2;
    text-align: center;
}
.chat-footer p {
    margin: 2px 0;
}
@media print {
    body { background: white; }
    .container { max-width: 100%; padding: 0; }
    .chat-header, .chat-footer { box-shadow: none; border: 1px solid #e5e5ea; }
    .bubble-agent { box-shadow: none; border: 1px solid #e5e5ea; }
    .message { max-width: 100%; }
}
@media (max-width: 600px) {
    .container { padding: 8px; }
    .chat-header { padding: 16px; }
    .message { max-width: 95%; }
    .meta { flex-direction: column; gap: 4px; }
})css";

// Avatar background for a non-user message that has no agentId, or whose id matches none of the
// session's agents.
constexpr char kUnknownAvatarColor[] = "#6b7280";

// Regular expressions are compiled once per thread: writers run on worker threads.
const QRegularExpression &boldPattern()
{
    // The shortest non-empty run on one line; the class spells out every line break so that it
    // matches what a "." of the original pattern matches, and no more.
    thread_local const QRegularExpression pattern(
        QStringLiteral("\\*\\*([^\\x{0A}-\\x{0D}\\x{85}\\x{2028}\\x{2029}]+?)\\*\\*"));
    return pattern;
}

// Matches a backtick, one or more non-backtick characters (line breaks included), then a backtick,
// so an empty pair is left as typed. Like boldPattern, it is compiled once per thread.
const QRegularExpression &codePattern()
{
    thread_local const QRegularExpression pattern(QStringLiteral("`([^`]+)`"));
    return pattern;
}

} // namespace

// Works in two passes. The first counts the five characters that need an entity, so text
// containing none is returned as is without building a new string. The second appends each
// character or its entity. Because it reads only the original text, an ampersand it writes itself
// is never escaped a second time.
QString ChatExporter::escapeHTML(const QString &text)
{
    qsizetype special = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The bool adds 0 or 1 to the count.
        special += u == u'&' || u == u'<' || u == u'>' || u == u'"' || u == u'\'';
    }
    if (special == 0)
        return text;
    QString escaped;
    // Each entity is at most six characters in place of one, so five extra per special character
    // always suffices: "a\"b" reserves 3 + 5 = 8 and becomes a&quot;b, exactly 8.
    escaped.reserve(text.size() + special * 5);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            escaped += QLatin1String("&amp;");
            break;
        case u'<':
            escaped += QLatin1String("&lt;");
            break;
        case u'>':
            escaped += QLatin1String("&gt;");
            break;
        case u'"':
            escaped += QLatin1String("&quot;");
            break;
        case u'\'':
            // The apostrophe becomes a numeric reference, so the result can also go inside
            // single-quoted attributes as well as double-quoted ones and element content.
            escaped += QLatin1String("&#39;");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// Escaping runs first, so the tags added here are the only markup in the result; the patterns
// still find ** and backticks because escapeHTML leaves those alone. Bold is applied before code,
// so **`x`** becomes <strong><code>x</code></strong>. Example: "a **b**\nc" becomes "a
// <strong>b</strong><br>\nc". The contains checks skip the regular expressions for text without
// any marker.
QString ChatExporter::formatBubbleContent(const QString &content)
{
    QString text = escapeHTML(content);
    if (text.contains(QLatin1String("**")))
        text.replace(boldPattern(), QStringLiteral("<strong>\\1</strong>"));
    if (text.contains(QLatin1Char('`')))
        text.replace(codePattern(), QStringLiteral("<code>\\1</code>"));
    // Runs last, after both patterns, and keeps the newline after each <br> so the page source
    // stays readable. Only \n is replaced; a \r passes through unchanged.
    text.replace(QLatin1Char('\n'), QLatin1String("<br>\n"));
    return text;
}

// Takes the moment from the context instead of reading a clock, so the footer shows whatever time
// the caller fixed.
QString ChatExporter::exportTimestamp(const ExportContext &context)
{
    return formatDateTime(context.now, context);
}

// Converted from UTF-8 once, on first use, and shared by every later page; a function-local static
// is initialised thread-safely.
const QString &ChatExporter::htmlStyleSheet()
{
    static const QString sheet = QString::fromUtf8(kStyleSheet);
    return sheet;
}

QString ChatExporter::html(
    const Session &session, const QList<Message> &messages, const ExportContext &context)
{
    // Id-to-agent lookup built once and passed to speakerName and reactorName, and used below for
    // avatar colours.
    const AgentLookup agents = agentsById(session.agents);
    QStringList names;
    // Lists every session agent in session order, including agents that never spoke.
    for (const Agent &agent : session.agents)
        names.append(agent.name);
    // Escaped once and inserted twice: in <title> and in the <h1>.
    const QString title = escapeHTML(session.title);

    QString page;
    // A reservation only, so a page that outgrows it still works: 8192 characters cover header,
    // stylesheet and footer, plus each message's raw length and 480 for its markup. Two messages
    // of 100 and 50 characters reserve 8192 + 580 + 530 = 9302.
    qsizetype capacity = 8192;
    for (const Message &message : messages)
        capacity += message.content.size() + 480;
    page.reserve(capacity);

    // The page language is fixed as Japanese, whatever the context's locale.
    page += QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"UTF-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n<title>");
    page += title;
    page += QStringLiteral("</title>\n<style>");
    page += htmlStyleSheet();
    page += QStringLiteral(
        "</style>\n</head>\n<body>\n<div class=\"container\">\n<header class=\"chat-header\">\n"
        "    <h1>");
    page += title;
    // Closes one meta-item span and opens the next; it is placed between the date, type and style
    // items.
    const QString metaOpening
        = QStringLiteral("\n        </span>\n        <span class=\"meta-item\">\n            <strong>");
    page += QStringLiteral(
        "</h1>\n    <div class=\"meta\">\n        <span class=\"meta-item\">\n            <strong>");
    page += tr("日時") + QStringLiteral(":</strong> ")
        + escapeHTML(formatSessionDate(session.createdAt, context));
    page += metaOpening;
    page += tr("タイプ") + QStringLiteral(":</strong> ") + escapeHTML(session.purpose.displayName());
    page += metaOpening;
    page += tr("スタイル") + QStringLiteral(":</strong> ")
        + escapeHTML(session.conversationStyle.displayName());
    page += QStringLiteral(
        "\n        </span>\n    </div>\n    <div class=\"participants\">\n        <strong>");
    page += tr("参加者") + QStringLiteral(":</strong> ") + escapeHTML(names.join(QStringLiteral(", ")));
    page += QStringLiteral("\n    </div>\n</header>\n<div class=\"chat-body\">");

    for (const Message &message : messages) {
        // Only User messages are right-aligned with the user bubble; every other role, System
        // included, is drawn as an agent on the left.
        const bool fromUser = message.role == MessageRole::User;
        const QString name = speakerName(message, agents);
        page += fromUser ? QStringLiteral("<div class=\"message message-right\">")
                         : QStringLiteral("<div class=\"message message-left\">");
        // Agent avatars come before the bubble wrapper. The user avatar is appended after it, and
        // the row-reverse of message-right then puts it at the far right.
        if (!fromUser) {
            QString colour = QString::fromLatin1(kUnknownAvatarColor);
            if (message.agentId) {
                const auto agent = agents.constFind(*message.agentId);
                if (agent != agents.constEnd())
                    colour = agent->avatar.backgroundColorHex();
            }
            // The colour is escaped because it sits inside a style attribute. The initial is the
            // first element that Text::graphemePrefix returns for the speaker name.
            page += QStringLiteral("<div class=\"avatar\" style=\"background: ") + escapeHTML(colour)
                + QStringLiteral(";\">\n    <span>") + escapeHTML(Text::graphemePrefix(name, 1))
                + QStringLiteral("</span>\n</div>");
        }
        page += QStringLiteral("    <div class=\"bubble-wrapper\">\n        <div class=\"sender-info\">\n"
                               "            <span class=\"sender-name\">");
        page += escapeHTML(name);
        page += QStringLiteral("</span>\n            <span class=\"timestamp\">");
        page += escapeHTML(formatTime(message.createdAt, context));
        page += QStringLiteral("</span>");
        // Appears only when the metadata carries an execution time; a time of zero still shows as
        // "0ms".
        if (message.metadata.executionTimeMs) {
            page += QStringLiteral("        <span class=\"exec-time\">")
                + QString::number(*message.metadata.executionTimeMs) + QStringLiteral("ms</span>");
        }
        page += fromUser
            ? QStringLiteral("        </div>\n        <div class=\"bubble bubble-user\">\n            ")
            : QStringLiteral("        </div>\n        <div class=\"bubble bubble-agent\">\n            ");
        page += formatBubbleContent(message.content);
        page += QStringLiteral("\n        </div>");
        if (!message.reactions.isEmpty()) {
            page += QStringLiteral("    <div class=\"reactions\">");
            // One chip per group from reactionGroups. The title attribute lists the reactors'
            // names as a tooltip, and a count follows the emoji only when the group has more than
            // one reaction.
            for (const ReactionGroup &group : reactionGroups(message.reactions)) {
                QStringList reactors;
                for (const Reaction &reaction : group.reactions)
                    reactors.append(reactorName(reaction, agents));
                page += QStringLiteral("    <span class=\"reaction\" title=\"")
                    + escapeHTML(reactors.join(QStringLiteral(", "))) + QStringLiteral("\">\n        ")
                    + escapeHTML(group.emoji);
                if (group.reactions.size() > 1)
                    page += QLatin1Char(' ') + QString::number(group.reactions.size());
                page += QStringLiteral("\n    </span>");
            }
            page += QStringLiteral("    </div>");
        }
        page += QStringLiteral("    </div>");
        // The user avatar always shows the fixed letter U, not an initial of any name.
        if (fromUser)
            page += QStringLiteral("<div class=\"avatar avatar-user\">\n    <span>U</span>\n</div>");
        page += QStringLiteral("</div>");
    }

    // The footer's count includes every message passed in, System messages included.
    page += QStringLiteral("</div>\n<footer class=\"chat-footer\">\n    <p>Colloquin - ");
    page += tr("エクスポート日時") + QStringLiteral(": ") + escapeHTML(exportTimestamp(context));
    page += QStringLiteral("</p>\n    <p>");
    page += tr("メッセージ数") + QStringLiteral(": ") + QString::number(messages.size());
    page += QStringLiteral("</p>\n</footer>\n</div>\n</body>\n</html>");
    return page;
}
