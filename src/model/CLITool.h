#pragma once

#include "model/ConnectorEnums.h"
#include "model/ConnectorModel.h"

#include <QList>
#include <QString>
#include <QStringList>

// Everything the program knows about one command-line AI tool, in one place. The adapter of
// its `adapter` type speaks the tool's command line; every other part of the program asks
// this record rather than comparing command names. A new tool is one more entry in `all()`
// and one more adapter.
struct CLITool
{
    // How a turn hands the tool its system prompt.
    enum class SystemPromptRoute {
        // Only through the instruction file in its working folder.
        instructionFile,
        // The core prompt as the adapter's system prompt option, left out when a resumed
        // session already has it unchanged; the memory sections travel with the prompt text.
        coreOption,
        // The full prompt as the adapter's system prompt option (and the instruction file).
        fullOption,
    };

    QString command; // the executable's name and the connector's command
    QString displayName;
    AdapterType adapter = AdapterType::claude;

    // Detection: the arguments that print its version, the flag its prompt follows.
    QStringList versionArgs;
    QString promptFlag;

    // The app's own sign-in, kept in the private agents home. `configFolder` is the tool's
    // folder there; `credentialFile` (relative to the agents home) holds the sign-in, empty
    // for a tool that signs itself in. `homeVariable` points the tool at the agents home, or
    // at its config folder when `homeIsConfigFolder`. A tool with a `trustFile` (relative to
    // the agents home) runs only in folders listed there.
    QString configFolder;
    QString credentialFile;
    QString homeVariable;
    bool homeIsConfigFolder = false;
    QString trustFile;

    // The instruction file it reads from its working folder; empty when it gets its
    // instructions through the system prompt option alone.
    QString instructionFile;
    SystemPromptRoute systemPromptRoute = SystemPromptRoute::fullOption;
    // Whether its system prompt asks it to leave the app's own files in the workspace alone.
    bool warnedOfManagedFiles = false;

    // Whether its agents may react to messages with an emoji.
    bool reacts = true;
    // Whether its agents get the web search option.
    bool offersWebSearch = true;

    // Its colour as a theme colour token name ("Purple") and its icon in the app's icon set.
    QString colorToken;
    QString iconAsset;
    // Whether the connector picker offers it while no connector is stored.
    bool offeredWithoutConnectors = false;

    // The model picker's entries; the first is the default.
    QList<ConnectorModel> models;

    bool needsSignIn() const { return !credentialFile.isEmpty(); }

    // Every tool, in detection order; the first is the one a new agent starts with.
    static const QList<CLITool> &all();
    // The tool whose command is `command` exactly (case-sensitive); nullptr for any other.
    static const CLITool *find(const QString &command);
    static const CLITool &preferred() { return all().first(); }
};
