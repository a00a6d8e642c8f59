#pragma once

#include "model/Agent.h"
#include "model/Message.h"
#include "model/Session.h"
#include "ui/export/ExportContext.h"
#include "ui/export/ExportFormat.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Turns one session and its messages into a Markdown document, a self-contained HTML page or
// Markdown minutes. Pure functions: no storage, file or clipboard access and no state; the
// locale, zone and moment come in an ExportContext, so the same input gives the same bytes on
// any machine. Safe on any thread.
//
// The writers are split by format: ChatExporter.cpp (shared rules and the Markdown writer),
// ChatExporterHtml.cpp and ChatExporterMinutes.cpp.
class ChatExporter
{
    Q_DECLARE_TR_FUNCTIONS(ChatExporter)

public:
    ChatExporter() = delete;

    using AgentLookup = QHash<QString, Agent>;

    // One emoji's reactions on a message, in their stored order.
    struct ReactionGroup
    {
        QString emoji;
        QList<Reaction> reactions;
    };

    // The document of `format`. Facilitator-internal and reaction messages are left out; the
    // others keep their order. Every input yields a document.
    static QString generate(const Session &session, const QList<Message> &messages, ExportFormat format,
        const ExportContext &context);

    // --- Shared by the writers ---
    static AgentLookup agentsById(const QList<Agent> &agents);
    // "User", "System", else the author's name; "Unknown" without an author, the raw agent id for
    // an author no longer in the session.
    static QString speakerName(const Message &message, const AgentLookup &agents);
    // "You" for the user's own reaction, the agent's name, else "Unknown".
    static QString reactorName(const Reaction &reaction, const AgentLookup &agents);
    // A message's reactions grouped by emoji, the groups in ascending code point order.
    static QList<ReactionGroup> reactionGroups(const QList<Reaction> &reactions);
    // The session's creation time as the locale's long date (without weekday) and short time in
    // the context's zone. Reads the internet date-time form and SQLite's "YYYY-MM-DD HH:MM:SS"
    // (UTC); any other text is returned unchanged.
    static QString formatSessionDate(const QString &timestamp, const ExportContext &context);
    // "HH:mm" in the context's zone for an internet date-time; any other text unchanged.
    static QString formatTime(const QString &timestamp, const ExportContext &context);
    // The locale's long date without the weekday, a space and its short time.
    static QString formatDateTime(const QDateTime &instant, const ExportContext &context);

    // --- Markdown ---
    static QString markdown(
        const Session &session, const QList<Message> &messages, const ExportContext &context);
    // The groups joined by two spaces, e.g. "👍 x2 (You, Alice)  🔥 (Bob)".
    static QString markdownReactionLine(const QList<Reaction> &reactions, const AgentLookup &agents);
    static QString markdownReactionGroup(
        const QString &emoji, const QList<Reaction> &reactions, const AgentLookup &agents);

    // --- HTML ---
    static QString html(const Session &session, const QList<Message> &messages, const ExportContext &context);
    // &, <, >, " and ' as entities (the ampersand first).
    static QString escapeHTML(const QString &text);
    // Escaped, then **bold** and `code` as elements and line feeds as <br>.
    static QString formatBubbleContent(const QString &content);
    // The export moment in the locale's long date and short time.
    static QString exportTimestamp(const ExportContext &context);
    // The page's embedded style sheet, without a line feed at either end.
    static const QString &htmlStyleSheet();

    // --- Minutes ---
    static QString minutes(
        const Session &session, const QList<Message> &messages, const ExportContext &context);
    // One line: trimmed, lines trimmed of horizontal space and joined by single spaces, blank
    // lines dropped, cut to `limit` characters followed by "...".
    static QString condense(const QString &text, int limit);
    static QString agenda(const QList<Message> &messages, const Session &session);
    static QString discussionSummary(const QList<Message> &messages, const AgentLookup &agents);
    static QStringList keyStatements(const QList<Message> &messages, const AgentLookup &agents);
    static QString keyStatementLine(const Message &message, const AgentLookup &agents);
    static QString decisions(const QList<Message> &messages, const AgentLookup &agents);
    static QStringList positions(const QList<Message> &messages, const Session &session);
    static QStringList statistics(const QList<Message> &messages, const Session &session);
    // "59秒", "1分1秒", "1時間0分" from seconds, truncated toward zero.
    static QString formatDuration(double seconds);
    // "%.1f" as C's printf writes it, whatever the locale.
    static QString formatOneDecimal(double value);
    // The 18 keywords that mark a decision, in search order.
    static const QStringList &decisionKeywords();
};
