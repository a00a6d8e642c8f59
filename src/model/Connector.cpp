/*
 * Supplies a connector's derived values: the executable to run, its built-in model list and its
 * icon. Models and icons are looked up by command in the command-line tool table first, then in
 * local tables for connectors that are not tools, so a tool's own record wins. iconResource()
 * chains three sources: commandIcon(), then a generic cloud symbol when no provider type is set,
 * then providerIcon() with a fallback logo.
 */
#include "model/Connector.h"

#include "model/CLITool.h"

#include <QHash>

namespace {

// The model lists of the connectors that are no command-line tool.
QHash<QString, QList<ConnectorModel>> buildDefaultModels()
{
    // Keeps the pairs' order, so each list's first entry is its default model.
    auto list = [](std::initializer_list<std::pair<const char *, const char *>> entries) {
        QList<ConnectorModel> models;
        for (const auto &[id, name] : entries)
            models.append({QString::fromUtf8(id), QString::fromUtf8(name)});
        return models;
    };
    return {
        {QStringLiteral("chatgpt-api"),
            list({{"gpt-4o", "GPT-4o"}, {"gpt-4o-mini", "GPT-4o Mini"}, {"gpt-4.1", "GPT-4.1"},
                {"gpt-4.1-mini", "GPT-4.1 Mini"}, {"gpt-4.1-nano", "GPT-4.1 Nano"}, {"o3-mini", "o3 Mini"}})},
        {QStringLiteral("claude-api"),
            list({{"claude-sonnet-4-5-20250514", "Claude Sonnet 4.5"},
                {"claude-haiku-4-5-20251001", "Claude Haiku 4.5"}, {"claude-opus-4-6", "Claude Opus 4.6"},
                {"claude-sonnet-4-6", "Claude Sonnet 4.6"}})},
        {QStringLiteral("gemini-api"),
            list({{"gemini-2.5-pro", "Gemini 2.5 Pro"}, {"gemini-2.5-flash", "Gemini 2.5 Flash"},
                {"gemini-2.0-flash", "Gemini 2.0 Flash"}})},
    };
}

} // namespace

QString Connector::executablePath() const
{
    // An empty custom path counts as unset and falls back to the detected path.
    return customPath && !customPath->isEmpty() ? *customPath : path;
}

const QList<ConnectorModel> &Connector::defaultModels(const QString &command)
{
    // Both statics live as long as the program, so the returned reference stays valid. An unknown
    // command gets the shared empty list rather than a temporary.
    static const QHash<QString, QList<ConnectorModel>> lists = buildDefaultModels();
    static const QList<ConnectorModel> none;
    // A tool's list wins, e.g. "gemini" returns the tool's five models, and only "gemini-api"
    // reaches the table below.
    if (const CLITool *tool = CLITool::find(command))
        return tool->models;
    const auto it = lists.constFind(command);
    return it == lists.cend() ? none : *it;
}

std::optional<ConnectorIconResource> Connector::commandIcon(const QString &command)
{
    static const QHash<QString, ConnectorIconResource> byCommand {
        {QStringLiteral("ollama"),
            ConnectorIconResource::asset(QStringLiteral("ConnectorIcons/icon-ollama"))},
        {QStringLiteral("lmstudio"),
            ConnectorIconResource::asset(QStringLiteral("ConnectorIcons/icon-lmstudio"))},
        {QStringLiteral("apple-intelligence"), ConnectorIconResource::system(QStringLiteral("brain"))},
    };
    if (const CLITool *tool = CLITool::find(command))
        return ConnectorIconResource::asset(tool->iconAsset);
    // Covers the local servers and the on-device model; the on-device one uses a system symbol
    // rather than an asset.
    if (const auto it = byCommand.constFind(command); it != byCommand.cend())
        return *it;
    return std::nullopt;
}

std::optional<ConnectorIconResource> Connector::providerIcon(APIConnectorType type)
{
    switch (type) {
    case APIConnectorType::openai:
        return ConnectorIconResource::asset(QStringLiteral("ConnectorIcons/icon-openai"));
    case APIConnectorType::anthropic:
        return ConnectorIconResource::asset(QStringLiteral("ConnectorIcons/icon-claude"));
    case APIConnectorType::googleAI:
        return ConnectorIconResource::asset(QStringLiteral("ConnectorIcons/icon-gemini"));
    case APIConnectorType::openaiCompatible:
        // A generic compatible server has no logo of its own, so it gets nothing here.
        break;
    }
    return std::nullopt;
}

ConnectorIconResource Connector::iconResource() const
{
    if (std::optional<ConnectorIconResource> icon = commandIcon(command))
        return *icon;
    // A command with no known icon and no provider type falls back to the cloud symbol.
    if (!apiConnectorType)
        return ConnectorIconResource::system(QStringLiteral("cloud"));
    // A generic OpenAI-compatible server shows the OpenAI logo here.
    return providerIcon(*apiConnectorType)
        .value_or(ConnectorIconResource::asset(QStringLiteral("ConnectorIcons/icon-openai")));
}
