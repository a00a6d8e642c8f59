/*
 * Turns a tool run's standard output into reply text and builds full commands around an adapter's
 * arguments. readableOutput passes an uncut output through unchanged and hands a cut one to the
 * subclass's readCutOutput, which can use the two static helpers here to recover a final JSON
 * object or the whole lines around the cut. Adapter instances are shared function-local statics
 * chosen by type.
 */
#include "connectors/CLIAdapter.h"

#include "common/Json.h"
#include "connectors/CLIDetector.h"
#include "connectors/ClaudeAdapter.h"
#include "connectors/CodexAdapter.h"
#include "connectors/GeminiAdapter.h"
#include "model/CLITool.h"

QStringList CLIAdapter::parseMessages(const QString &output) const
{
    const QString reply = parseOutput(output);
    if (reply.isEmpty())
        return {};
    return {reply};
}

QStringList CLIAdapter::signInSteps(const QString &) const
{
    return {};
}

std::optional<QString> CLIAdapter::readableOutput(const ProcessResult &result) const
{
    if (!result.stdoutCut())
        return result.standardOutput;
    return readCutOutput(result.standardOutput, result.standardOutputTail);
}

std::optional<QString> CLIAdapter::finalJsonObject(
    const QString &tail, const std::function<bool(const QJsonObject &)> &accepts)
{
    // Trailing white space is skipped first: for a tail of `x\n{"a":1}\n  `, end is 9, the "\n{"
    // sits at 1, and the slice from 2 of 7 characters is `{"a":1}`.
    qsizetype end = tail.size();
    while (end > 0 && tail.at(end - 1).isSpace())
        --end;
    // A "{" at the very start of the tail is wherever the cut fell, not a line's start.
    const qsizetype lineBreak = QStringView(tail).first(end).lastIndexOf(QLatin1String("\n{"));
    if (lineBreak < 0)
        return std::nullopt;
    QString text = tail.sliced(lineBreak + 1, end - lineBreak - 1);
    const auto object = Json::parseObject(text);
    if (!object || !accepts(*object))
        return std::nullopt;
    return text;
}

QString CLIAdapter::wholeLines(const QString &head, const QString &tail)
{
    // For a head "ab\ncd" and a tail "ef\ngh" the result is "ab\ngh"; a head or tail with no line
    // break adds nothing, since all of it belongs to a split line.
    const qsizetype headEnd = head.lastIndexOf(QLatin1Char('\n'));
    const qsizetype tailStart = tail.indexOf(QLatin1Char('\n'));
    QString lines;
    if (headEnd >= 0)
        lines = head.first(headEnd + 1);
    if (tailStart >= 0)
        lines += QStringView(tail).sliced(tailStart + 1);
    return lines;
}

CLICommand CLIAdapter::buildCommand(const Agent &agent, const Connector &connector, const QString &prompt,
    const AdapterOptions &options) const
{
    return buildCommand(agent.model, connector, prompt, options);
}

CLICommand CLIAdapter::buildCommand(const std::optional<QString> &model, const Connector &connector,
    const QString &prompt, const AdapterOptions &options) const
{
    CLICommand adapterPart = buildArguments(prompt, options);
    CLICommand command;
    command.executable = connector.executablePath();
    // An empty model string counts as none, so no bare "--model" reaches the tool; standard input
    // and temporary files come only from the adapter's part.
    if (model && !model->isEmpty())
        command.arguments << QStringLiteral("--model") << *model;
    command.arguments += adapterPart.arguments;
    command.arguments += options.extraArgs;
    command.standardInput = std::move(adapterPart.standardInput);
    command.temporaryFiles = std::move(adapterPart.temporaryFiles);
    return command;
}

const CLIAdapter &CLIAdapter::forType(AdapterType type)
{
    // Each adapter is built once, on first use, and the returned references stay valid for the
    // rest of the run; the claude case breaks out, so it and any value outside the enum end at the
    // final return.
    static const ClaudeAdapter claude;
    static const GeminiAdapter gemini;
    static const CodexAdapter codex;
    switch (type) {
    case AdapterType::gemini:
        return gemini;
    case AdapterType::codex:
        return codex;
    case AdapterType::claude:
        break;
    }
    return claude;
}

const CLIAdapter &CLIAdapter::forCommand(const QString &command, const std::optional<Connector> &stored)
{
    if (stored) {
        if (stored->adapterType)
            return forType(*stored->adapterType);
        if (const auto type = CLIDetector::adapterType(stored->executablePath()))
            return forType(*type);
    }
    if (const auto type = fromRawValue<AdapterType>(command))
        return forType(*type);
    return forType(CLITool::preferred().adapter);
}
