/*
 * Builds the command line that runs the codex tool's "exec" subcommand and reads back what the
 * tool prints. The prompt always goes in on standard input. Output is first read as JSON events,
 * one per line. The last completed agent or assistant message is the answer, and the first thread
 * or session event gives the id for a later "exec resume". When no reply event turns up, a
 * plain-text reading of the transcript is used instead. That reading takes the text after the last
 * "] codex" header, or else the lines after the last separator, minus timestamped log lines.
 */
#include "connectors/CodexAdapter.h"

#include "common/Json.h"
#include "common/Text.h"

#include <QCoreApplication>

namespace {

// The sandbox modes the tool knows; any other text runs as the default, "workspace-write",
// which is what the tool's old "--full-auto" switch selected.
QString sandboxMode(const QString &mode)
{
    if (mode == QLatin1String("read-only") || mode == QLatin1String("danger-full-access"))
        return mode;
    return QStringLiteral("workspace-write");
}

// Trims white space other than line breaks.
QString trimInline(const QString &line)
{
    // Ordinary spaces and tabs are trimmed. Carriage return, vertical tab, form feed, NEL and the
    // Unicode line and paragraph separators count as breaks and are kept.
    auto isInlineSpace = [](QChar c) {
        return c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QChar(0x0B)
            && c != QChar(0x0C) && c != QChar(0x85) && c != QChar(0x2028) && c != QChar(0x2029);
    };
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isInlineSpace(line.at(begin)))
        ++begin;
    while (end > begin && isInlineSpace(line.at(end - 1)))
        --end;
    return line.mid(begin, end - begin);
}

// Only lines that open with "{" once trimmed and that parse as a JSON object become events, in
// output order. Progress text and broken JSON lines are skipped without error, so mixed output
// still yields its events.
QList<QJsonObject> events(const QString &output)
{
    QList<QJsonObject> result;
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = Text::trimmed(raw);
        if (!line.startsWith(QLatin1Char('{')))
            continue;
        if (auto event = Json::parseObject(line))
            result.append(std::move(*event));
    }
    return result;
}

// The text of a reply event ("item.completed" with an agent or assistant message item).
std::optional<QString> replyText(const QJsonObject &event)
{
    if (Json::string(event, QLatin1String("type")) != QLatin1String("item.completed"))
        return std::nullopt;
    const QJsonValue itemValue = event.value(QLatin1String("item"));
    if (!itemValue.isObject())
        return std::nullopt;
    const QJsonObject item = itemValue.toObject();
    const auto text = Json::string(item, QLatin1String("text"));
    if (!text)
        return std::nullopt;
    // "type" wins when present; "item_type" is read only when "type" is absent. With neither, the
    // kind is empty and the event is rejected.
    const QString kind = Json::string(item, QLatin1String("type"))
                             .value_or(Json::string(item, QLatin1String("item_type")).value_or(QString()));
    if (kind != QLatin1String("agent_message") && kind != QLatin1String("assistant_message"))
        return std::nullopt;
    return text;
}

bool isTimestamped(const QString &trimmedLine)
{
    // Only the opening "[20" is checked; the rest of the bracket is not.
    return trimmedLine.startsWith(QLatin1String("[20"));
}

bool isLogLine(const QString &line)
{
    const QString t = trimInline(line);
    if (!isTimestamped(t))
        return false;
    // A line is log noise only when it is timestamped and contains one of these markers; a
    // timestamped line without a marker is kept as answer text.
    static const QLatin1String markers[] = {
        QLatin1String("] User instructions:"),
        QLatin1String("] Response:"),
        QLatin1String("] ERROR:"),
        QLatin1String("] stream error:"),
        QLatin1String("] tokens used:"),
    };
    for (const QLatin1String &marker : markers) {
        if (t.contains(marker))
            return true;
    }
    return false;
}

// The tool's human-readable transcript: the text after its last "] codex" header, else the
// lines after the last separator with log lines removed.
QString plainTextReading(const QString &output)
{
    const QStringList lines = output.split(QLatin1Char('\n'));

    // The loop runs to the end, so the header used is the last matching line, not the first.
    qsizetype header = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString t = trimInline(lines.at(i));
        if (isTimestamped(t) && t.endsWith(QLatin1String("] codex")))
            header = i;
    }
    // A header on the final line has nothing after it, so the separator reading takes over.
    if (header >= 0 && header != lines.size() - 1) {
        QStringList kept;
        for (qsizetype i = header + 1; i < lines.size(); ++i) {
            const QString t = trimInline(lines.at(i));
            // After the header only token-usage lines are dropped; other timestamped lines stay in
            // the answer.
            if (isTimestamped(t) && t.contains(QLatin1String("] tokens used:")))
                continue;
            kept << lines.at(i);
        }
        return Text::trimmed(kept.join(QLatin1Char('\n')));
    }

    qsizetype separators = 0;
    qsizetype lastSeparator = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (trimInline(lines.at(i)).startsWith(QLatin1String("--------"))) {
            ++separators;
            lastSeparator = i;
        }
    }
    const qsizetype from = (separators >= 2 && lastSeparator != lines.size() - 1) ? lastSeparator + 1 : 0;
    QStringList kept;
    for (qsizetype i = from; i < lines.size(); ++i) {
        if (!isLogLine(lines.at(i)))
            kept << lines.at(i);
    }
    return Text::trimmed(kept.join(QLatin1Char('\n')));
}

} // namespace

CLICommand CodexAdapter::buildArguments(const QString &prompt, const AdapterOptions &options) const
{
    CLICommand command;
    QStringList &args = command.arguments;
    const QString mode = sandboxMode(options.codexSandboxMode);
    // The prompt "-" makes the tool read the prompt from standard input, where a text that
    // starts with "-" is never taken for an option and stays out of the process list.
    auto addPrompt = [&](const QString &text) {
        command.standardInput = text.toUtf8();
        args << QStringLiteral("-");
    };

    // On resume the prompt follows the session id directly. Sandbox and extra folders go in as
    // "-c" overrides, and the system prompt is not sent.
    if (options.cliSessionId) {
        args << QStringLiteral("exec") << QStringLiteral("resume") << *options.cliSessionId;
        addPrompt(prompt);
        args << QStringLiteral("--skip-git-repo-check") << QStringLiteral("-c")
             << QStringLiteral("mcp_servers={}");
        if (options.webSearchEnabled)
            args << QStringLiteral("-c") << QStringLiteral("web_search=live");
        // The resumed turn keeps the agent's sandbox; the resume subcommand has no "--sandbox".
        args << QStringLiteral("-c") << QStringLiteral("sandbox_mode=") + mode;
        if (!options.additionalDirectories.isEmpty())
            args << QStringLiteral("-c")
                 << QStringLiteral("sandbox_workspace_write.writable_roots=")
                    + writableRootsList(options.additionalDirectories);
        args << QStringLiteral("--json");
        return command;
    }

    args << QStringLiteral("exec");
    // On a new run the system prompt is joined ahead of the prompt by a blank line, and both
    // travel together on standard input.
    addPrompt(options.systemPrompt ? *options.systemPrompt + QStringLiteral("\n\n") + prompt : prompt);
    args << QStringLiteral("--sandbox") << mode;
    for (const QString &folder : options.additionalDirectories)
        args << QStringLiteral("--add-dir") << folder;
    args << QStringLiteral("--skip-git-repo-check") << QStringLiteral("-c")
         << QStringLiteral("mcp_servers={}");
    if (options.webSearchEnabled)
        args << QStringLiteral("-c") << QStringLiteral("web_search=live");
    args << QStringLiteral("--json");
    return command;
}

QString CodexAdapter::writableRootsList(const QStringList &folders)
{
    QStringList quoted;
    for (const QString &folder : folders) {
        // NFC makes composed and decomposed spellings of a folder name give the same text.
        // Backslashes are escaped before quotes so the backslash added for a quote is not doubled.
        // Example: a\b"c becomes "a\\b\"c", and two folders give ["/x", "/y"].
        QString text = folder.normalized(QString::NormalizationForm_C);
        text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        text.replace(QLatin1Char('"'), QLatin1String("\\\""));
        quoted << QLatin1Char('"') + text + QLatin1Char('"');
    }
    return QLatin1Char('[') + quoted.join(QLatin1String(", ")) + QLatin1Char(']');
}

QString CodexAdapter::parseOutput(const QString &output) const
{
    if (output.isEmpty())
        return {};
    std::optional<QString> last;
    // Later reply events overwrite earlier ones, so a blank final reply still wins over an earlier
    // non-blank one.
    for (const QJsonObject &event : events(output)) {
        if (auto text = replyText(event))
            last = std::move(text);
    }
    if (last)
        return *last;
    return plainTextReading(output);
}

QStringList CodexAdapter::parseMessages(const QString &output) const
{
    if (output.isEmpty())
        return {};
    QStringList messages;
    for (const QJsonObject &event : events(output)) {
        const auto text = replyText(event);
        // Unlike parseOutput, blank replies are skipped here, and an output with only blank
        // replies falls through to the plain-text reading.
        if (text && !Text::trimmed(*text).isEmpty())
            messages << *text;
    }
    if (!messages.isEmpty())
        return messages;
    const QString plain = plainTextReading(output);
    if (plain.isEmpty())
        return {};
    return {plain};
}

std::optional<QString> CodexAdapter::extractSessionId(const QString &output) const
{
    // Events are checked in order, and one with an empty id is passed over so a later event can
    // still supply it.
    for (const QJsonObject &event : events(output)) {
        const auto type = Json::string(event, QLatin1String("type"));
        std::optional<QString> id;
        if (type == QLatin1String("thread.started"))
            id = Json::string(event, QLatin1String("thread_id"));
        else if (type == QLatin1String("session.created"))
            id = Json::string(event, QLatin1String("session_id"));
        if (id && !id->isEmpty())
            return id;
    }
    return std::nullopt;
}

std::optional<QString> CodexAdapter::readCutOutput(const QString &head, const QString &tail) const
{
    // The joined lines are returned unchanged, not just the reply text, so the caller can still
    // read the session id from them.
    QString lines = wholeLines(head, tail);
    for (const QJsonObject &event : events(lines)) {
        const auto text = replyText(event);
        if (text && !Text::trimmed(*text).isEmpty())
            return lines;
    }
    return std::nullopt;
}

QStringList CodexAdapter::signInSteps(const QString &tool) const
{
    // The notice is translated when this runs, so it follows the current language, and the tool
    // path is inserted as given before " login".
    return {
        QStringLiteral("AUTH_FILE=\"$CODEX_HOME/auth.json\""),
        QString(),
        QStringLiteral("echo \"=== Colloquin: codex auth ===\""),
        QStringLiteral("echo \"\""),
        QStringLiteral("echo \"")
            + QCoreApplication::translate("SandboxManager", "ブラウザが開きます。認証を完了してください。")
            + QLatin1Char('"'),
        QStringLiteral("echo \"\""),
        QString(),
        QStringLiteral("# Run codex login in foreground — requires interactive terminal for OAuth."),
        tool + QStringLiteral(" login"),
        QString(),
        QStringLiteral("# Check if auth succeeded"),
    };
}
