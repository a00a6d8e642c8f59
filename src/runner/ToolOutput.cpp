/*
 * Interprets the output a CLI tool captured. read() picks a parser by the adapter's concrete type
 * and fills a Report. The error helpers reduce standard error or a JSON error object to at most
 * 300 characters. The text helpers bound or annotate long output. The last two resolve the model
 * and response language through fixed fallbacks.
 */
#include "runner/ToolOutput.h"

#include "clients/APIMessageConnector.h"
#include "common/ErrorJson.h"
#include "common/Json.h"
#include "common/Text.h"
#include "connectors/ClaudeAdapter.h"
#include "connectors/CodexAdapter.h"
#include "model/DefaultSettings.h"
#include "runner/RunnerLog.h"
#include "storage/SettingsRepository.h"

#include <QJsonObject>

namespace ToolOutput {

namespace {

constexpr qsizetype kShownErrorCharacters = 300;

// Reads the output as one JSON object; only is_error set to true marks a failure, and a missing
// result gives an empty detail.
void readClaude(const QString &output, Report &report)
{
    const auto object = Json::parseObject(output);
    if (!object || Json::boolean(*object, QLatin1String("is_error")) != true)
        return;
    report.reportedFailure = true;
    report.failureDetail = Text::trimmed(Json::string(*object, QLatin1String("result")).value_or(QString()));
}

// Reads JSON lines, skipping lines that do not start with a brace, fail to parse or have no type.
// An error or turn.failed message overwrites lastError, so the last one wins, and an event without
// a message keeps the earlier text.
void readCodex(const QString &output, Report &report)
{
    bool anyEvent = false;
    bool anyReply = false;
    QString lastError;
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = Text::trimmed(raw);
        if (!line.startsWith(QLatin1Char('{')))
            continue;
        const auto event = Json::parseObject(line);
        if (!event)
            continue;
        const auto type = Json::string(*event, QLatin1String("type"));
        if (!type)
            continue;
        anyEvent = true;
        if (*type == QLatin1String("item.completed")) {
            const QJsonObject item = event->value(QLatin1String("item")).toObject();
            // The kind comes from "type", or from "item_type" when "type" is absent.
            const QString kind
                = Json::string(item, QLatin1String("type"))
                      .value_or(Json::string(item, QLatin1String("item_type")).value_or(QString()));
            if ((kind == QLatin1String("agent_message") || kind == QLatin1String("assistant_message"))
                && Json::string(item, QLatin1String("text")))
                anyReply = true;
        } else if (*type == QLatin1String("error")) {
            lastError = Json::string(*event, QLatin1String("message")).value_or(lastError);
        } else if (*type == QLatin1String("turn.failed")) {
            const QJsonObject error = event->value(QLatin1String("error")).toObject();
            lastError = Json::string(error, QLatin1String("message")).value_or(lastError);
        }
    }
    // Set only when the tool produced events but no reply; output with no typed events leaves the
    // report unchanged.
    if (anyEvent && !anyReply) {
        report.codexWithoutReply = true;
        report.codexError = Text::trimmed(lastError);
    }
}

} // namespace

// Adapters of any other type get a default Report.
Report read(const CLIAdapter &adapter, const QString &standardOutput)
{
    Report report;
    if (dynamic_cast<const ClaudeAdapter *>(&adapter))
        readClaude(standardOutput, report);
    else if (dynamic_cast<const CodexAdapter *>(&adapter))
        readCodex(standardOutput, report);
    return report;
}

QString lastErrorLine(const QString &standardError)
{
    // From the end backwards: the output can be megabytes, and only its last line is wanted.
    qsizetype end = standardError.size();
    // Example: for "x\nlast\n\n" the two trailing empty lines are skipped (end 8, then 7), and end
    // 6 yields "last". Text without a newline gives start 0, and end then becomes -1, which ends
    // the loop.
    while (end > 0) {
        const qsizetype start = standardError.lastIndexOf(QLatin1Char('\n'), end - 1) + 1;
        const QStringView line = Text::trimmedView(QStringView(standardError).sliced(start, end - start));
        if (!line.isEmpty())
            return Text::graphemePrefix(line.toString(), kShownErrorCharacters);
        end = start - 1;
    }
    return {};
}

QString errorObjectDetail(const QString &standardError, const QString &standardOutput)
{
    // Standard error is searched first; standard output only when standard error has no error
    // object.
    auto report = ErrorJson::findInOutput(standardError);
    if (!report)
        report = ErrorJson::findInOutput(standardOutput);
    if (!report)
        return {};
    return Text::graphemePrefix(ErrorJson::describe(*report), kShownErrorCharacters);
}

QString boundedReply(const QString &text)
{
    // Counted in UTF-16 units first: only a text that long can have too many characters.
    if (text.size() <= kMaxReplyCharacters)
        return text;
    const QString kept = Text::graphemePrefix(text, kMaxReplyCharacters);
    // The text is over the limit in UTF-16 units but not in graphemes, so it is returned whole
    // with no marker.
    if (kept.size() == text.size())
        return text;
    return kept + QString::fromUtf8(kTruncatedMarker);
}

QString keptText(const QString &head, const QString &tail, qint64 droppedBytes)
{
    // With nothing dropped, the tail is ignored and only the head is returned.
    if (droppedBytes <= 0)
        return head;
    return head + QStringLiteral("\n…[%1 bytes not kept]…\n").arg(droppedBytes) + tail;
}

QString preview(const QString &text, qint64 droppedBytes, qsizetype characters)
{
    // The text is cut first and the notice appended after, so the notice does not count toward
    // characters.
    QString shown = Text::graphemePrefix(text, characters);
    if (droppedBytes > 0)
        shown += QStringLiteral("\n…[output truncated: %1 more bytes were not kept]").arg(droppedBytes);
    return shown;
}

// Tried in order: the agent's own non-empty model, then the first model listed for the connector
// (the account list for ChatGPT OAuth, otherwise the command's defaults), then fallback.
QString requestedModel(const Agent &agent, const Connector &connector, const QString &fallback)
{
    if (agent.model && !agent.model->isEmpty())
        return *agent.model;
    const QList<ConnectorModel> &models = connector.authMethod == AuthMethod::chatgptOAuth
        ? APIMessageConnector::chatGPTAccountModels()
        : Connector::defaultModels(connector.command);
    if (!models.isEmpty())
        return models.first().id;
    return fallback;
}

QString responseLanguageSetting(const SettingsRepository &settings)
{
    const QString key = QStringLiteral("ai.responseLanguage");
    // A missing value and a failed read both fall through to the built-in default, and then to
    // "system" when no default exists.
    try {
        if (const auto value = settings.get(key))
            return *value;
    } catch (const std::exception &error) {
        qCWarning(lcAgentRunner, "Failed to read %s, the built-in default stands in: %s", qUtf8Printable(key),
            error.what());
    }
    return DefaultSettings::value(key).value_or(QStringLiteral("system"));
}

} // namespace ToolOutput
