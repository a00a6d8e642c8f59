/*
 * Builds the fixed table of the three supported command-line tools once, in a function-local
 * static, and looks tools up in it by command. buildTools() sets each record field by field, so
 * any field a tool leaves alone keeps the struct's default. The list order is the detection order,
 * and its first entry is the preferred tool for new agents. find() returns a pointer into that
 * static list, which stays valid for the program's life.
 */
#include "model/CLITool.h"

namespace {

// Keeps the pairs' order, so the first pair becomes the tool's default model.
QList<ConnectorModel> modelList(std::initializer_list<std::pair<const char *, const char *>> entries)
{
    QList<ConnectorModel> models;
    for (const auto &[id, name] : entries)
        models.append({QString::fromUtf8(id), QString::fromUtf8(name)});
    return models;
}

QList<CLITool> buildTools()
{
    // No credential file, config folder or home variable is set here, so needsSignIn() is false
    // and this tool signs itself in.
    CLITool claude;
    claude.command = QStringLiteral("claude");
    claude.displayName = QStringLiteral("Claude Code");
    claude.adapter = AdapterType::claude;
    claude.versionArgs = {QStringLiteral("--version")};
    claude.promptFlag = QStringLiteral("-p");
    claude.systemPromptRoute = CLITool::SystemPromptRoute::coreOption;
    claude.warnedOfManagedFiles = true;
    claude.colorToken = QStringLiteral("Purple");
    claude.iconAsset = QStringLiteral("ConnectorIcons/icon-claude");
    claude.offeredWithoutConnectors = true;
    claude.models = modelList({{"sonnet", "Sonnet 4.6"}, {"opus", "Opus 4.6"}, {"haiku", "Haiku 4.5"},
        {"opusplan", "Opus Plan (Opus+Sonnet)"}});

    CLITool gemini;
    gemini.command = QStringLiteral("gemini");
    gemini.displayName = QStringLiteral("Gemini CLI");
    gemini.adapter = AdapterType::gemini;
    gemini.versionArgs = {QStringLiteral("--version")};
    gemini.promptFlag = QStringLiteral("-p");
    gemini.configFolder = QStringLiteral(".gemini");
    // A credential file makes needsSignIn() true. The trust file limits the tool to folders listed
    // there.
    gemini.credentialFile = QStringLiteral(".gemini/oauth_creds.json");
    gemini.homeVariable = QStringLiteral("GEMINI_CLI_HOME");
    gemini.trustFile = QStringLiteral(".gemini/trustedFolders.json");
    gemini.instructionFile = QStringLiteral("GEMINI.md");
    gemini.systemPromptRoute = CLITool::SystemPromptRoute::instructionFile;
    gemini.offersWebSearch = false;
    gemini.colorToken = QStringLiteral("Blue");
    gemini.iconAsset = QStringLiteral("ConnectorIcons/icon-gemini");
    gemini.offeredWithoutConnectors = true;
    gemini.models = modelList({{"gemini-2.5-pro", "Gemini 2.5 Pro"}, {"gemini-2.5-flash", "Gemini 2.5 Flash"},
        {"gemini-2.5-flash-lite", "Gemini 2.5 Flash Lite"}, {"gemini-3.1-pro-preview", "Gemini 3.1 Pro (Preview)"},
        {"gemini-3-flash-preview", "Gemini 3 Flash (Preview)"}});

    CLITool codex;
    codex.command = QStringLiteral("codex");
    codex.displayName = QStringLiteral("Codex CLI");
    codex.adapter = AdapterType::codex;
    codex.versionArgs = {QStringLiteral("--version")};
    // Its prompt follows a subcommand rather than a flag, held in the same field.
    codex.promptFlag = QStringLiteral("exec");
    codex.configFolder = QStringLiteral(".codex");
    codex.credentialFile = QStringLiteral(".codex/auth.json");
    codex.homeVariable = QStringLiteral("CODEX_HOME");
    // The home variable points at the config folder itself rather than at the agents home.
    codex.homeIsConfigFolder = true;
    codex.instructionFile = QStringLiteral("AGENTS.md");
    codex.systemPromptRoute = CLITool::SystemPromptRoute::fullOption;
    codex.warnedOfManagedFiles = true;
    // Its agents never react with an emoji. offeredWithoutConnectors keeps its false default, so
    // the picker does not offer this tool while no connector is stored.
    codex.reacts = false;
    codex.colorToken = QStringLiteral("Green");
    codex.iconAsset = QStringLiteral("ConnectorIcons/icon-openai");
    codex.models = modelList({{"gpt-5.3-codex", "GPT-5.3 Codex"}, {"gpt-5.3-codex-spark", "GPT-5.3 Codex Spark"},
        {"gpt-5.2-codex", "GPT-5.2 Codex"}, {"gpt-5.1-codex-max", "GPT-5.1 Codex Max"}});

    // preferred() takes the first of these.
    return {claude, gemini, codex};
}

} // namespace

const QList<CLITool> &CLITool::all()
{
    static const QList<CLITool> tools = buildTools();
    return tools;
}

const CLITool *CLITool::find(const QString &command)
{
    for (const CLITool &tool : all()) {
        // Exact match, so a command differing only in case finds nothing.
        if (tool.command == command)
            return &tool;
    }
    return nullptr;
}
