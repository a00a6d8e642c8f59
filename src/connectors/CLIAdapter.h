#pragma once

#include "connectors/AdapterOptions.h"
#include "connectors/CLICommand.h"
#include "connectors/ProcessResult.h"
#include "model/Agent.h"
#include "model/Connector.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One command-line tool's dialect in both directions: options and prompt to an argument list,
// standard output back to reply text, the tool's session id and separate messages.
// Adapters are stateless; any instance is as good as another. No operation ever fails.
class CLIAdapter
{
public:
    virtual ~CLIAdapter() = default;

    // The tool's arguments for one run, without the executable and the model; `executable` of
    // the result is empty. The prompt always travels on standard input, and a system prompt
    // that is not in a workspace file goes into a temporary file (see CLICommand).
    virtual CLICommand buildArguments(const QString &prompt, const AdapterOptions &options = {}) const = 0;
    // The reply text; output in an unexpected format is read as plain text.
    virtual QString parseOutput(const QString &output) const = 0;
    virtual std::optional<QString> extractSessionId(const QString &output) const = 0;
    // By default the reply text as one message, or no message when it is empty.
    virtual QStringList parseMessages(const QString &output) const;

    // The standard output that the readings above take: the whole output, or, when the process
    // manager dropped the middle of it, the part of its kept head and tail that still holds the
    // tool's result. Nothing when no reply can be read from what was kept: a cut output is
    // neither the tool's result nor plain text, and no reading of it is a reply.
    std::optional<QString> readableOutput(const ProcessResult &result) const;

    // The full command: the connector's executable (custom path first), "--model" and the
    // agent's model when it has one that is not empty, the adapter's arguments, then the
    // options' extra arguments. Never touches the file system.
    CLICommand buildCommand(const Agent &agent, const Connector &connector, const QString &prompt,
        const AdapterOptions &options = {}) const;
    // The same for a caller that has only a model (a connection test, for example).
    CLICommand buildCommand(const std::optional<QString> &model, const Connector &connector,
        const QString &prompt, const AdapterOptions &options = {}) const;

    // The sign-in script's lines between its set-up (variables exported, working folder) and
    // its check of the credential file: they set AUTH_FILE to that file and run `tool` (a
    // quoted shell word) to sign in, in the foreground. Empty for a tool that signs itself in.
    virtual QStringList signInSteps(const QString &tool) const;

    static const CLIAdapter &forType(AdapterType type);
    // The adapter for a connector command: the stored connector's adapter type, else the type
    // named by its executable's file name, else the command itself, else Claude's.
    // `stored` is the result of looking the command up (nothing when that failed).
    static const CLIAdapter &forCommand(const QString &command, const std::optional<Connector> &stored);

protected:
    // The text to read from an output whose middle was dropped; `head` ends and `tail` begins
    // at arbitrary points of it. Nothing when the kept parts hold no reply.
    virtual std::optional<QString> readCutOutput(const QString &head, const QString &tail) const = 0;

    // The JSON object that ends `tail` (white space after it aside), from the last line that
    // starts with "{": the outermost object of a compact line or of an indented print, since
    // a line break inside a JSON string is always escaped. Its text when `accepts` it.
    static std::optional<QString> finalJsonObject(
        const QString &tail, const std::function<bool(const QJsonObject &)> &accepts);
    // The lines that `head` and `tail` hold whole, in order: the head's last line and the
    // tail's first are the ones the cuts split.
    static QString wholeLines(const QString &head, const QString &tail);
};
