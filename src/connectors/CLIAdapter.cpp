#include "connectors/CLIAdapter.h"

#include "connectors/CLIDetector.h"
#include "connectors/ClaudeAdapter.h"
#include "connectors/CodexAdapter.h"
#include "connectors/GeminiAdapter.h"

QStringList CLIAdapter::parseMessages(const QString &output) const
{
    const QString reply = parseOutput(output);
    if (reply.isEmpty())
        return {};
    return {reply};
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
    return forType(AdapterType::claude);
}
