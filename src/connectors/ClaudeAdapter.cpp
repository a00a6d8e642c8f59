#include "connectors/ClaudeAdapter.h"

#include "common/Id.h"
#include "common/Json.h"
#include "common/Text.h"
#include "connectors/SandboxManager.h"

#include <QDir>

namespace {

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// Drops leading "[System]" / "[User]" lines that some wrappers echo before the answer. One
// pass: each dropped line only moves the start on, and what is left is copied once.
QString stripMarkerLines(const QString &text)
{
    QStringView rest(text);
    bool dropped = false;
    while (rest.startsWith(QLatin1String("[System]")) || rest.startsWith(QLatin1String("[User]"))) {
        qsizetype breakAt = -1;
        for (qsizetype i = 0; i < rest.size(); ++i) {
            if (isLineBreak(rest.at(i))) {
                breakAt = i;
                break;
            }
        }
        if (breakAt < 0)
            break;
        rest = Text::trimmedView(rest.mid(breakAt + 1));
        dropped = true;
    }
    return dropped ? rest.toString() : text;
}

} // namespace

CLICommand ClaudeAdapter::buildArguments(const QString &prompt, const AdapterOptions &options) const
{
    QStringList tools {QStringLiteral("Edit"), QStringLiteral("Write"), QStringLiteral("Read")};
    if (options.bashToolEnabled)
        tools << QStringLiteral("Bash");
    if (options.webSearchEnabled)
        tools << QStringLiteral("WebSearch") << QStringLiteral("WebFetch");
    const QString toolList = tools.join(QLatin1Char(','));

    CLICommand command;
    QStringList &args = command.arguments;
    // With "-p" and no prompt argument the tool reads the prompt from standard input: a prompt
    // that starts with "-" is never taken for an option, and the conversation does not show
    // in the process list.
    args << QStringLiteral("-p");
    command.standardInput = prompt.toUtf8();
    args << QStringLiteral("--setting-sources") << QStringLiteral("project")
         << QStringLiteral("--strict-mcp-config") << QStringLiteral("--output-format")
         << QStringLiteral("json") << QStringLiteral("--tools") << toolList
         << QStringLiteral("--allowedTools") << toolList;

    if (options.cliSessionId)
        args << QStringLiteral("--resume") << *options.cliSessionId;
    if (options.systemPrompt) {
        // The system prompt carries the user's memories: it goes to a file in the private
        // runtime folder, never on the command line or into the workspace.
        const QString file
            = QDir(SandboxManager::authScriptFolder())
                  .filePath(QStringLiteral("system-prompt-") + newId() + QStringLiteral(".txt"));
        command.temporaryFiles.append({file, options.systemPrompt->toUtf8()});
        args << QStringLiteral("--system-prompt-file") << file;
    }
    if (options.effort)
        args << QStringLiteral("--effort") << *options.effort;
    if (options.noSessionPersistence)
        args << QStringLiteral("--no-session-persistence");
    for (const QString &folder : options.additionalDirectories)
        args << QStringLiteral("--add-dir") << folder;
    return command;
}

QString ClaudeAdapter::parseOutput(const QString &output) const
{
    if (const auto object = Json::parseObject(output)) {
        if (const auto result = Json::string(*object, QLatin1String("result")))
            return *result;
    }
    if (output.isEmpty())
        return {};
    return stripMarkerLines(Text::trimmed(output));
}

std::optional<QString> ClaudeAdapter::extractSessionId(const QString &output) const
{
    const auto object = Json::parseObject(output);
    if (!object)
        return std::nullopt;
    const auto id = Json::string(*object, QLatin1String("session_id"));
    if (!id || id->isEmpty())
        return std::nullopt;
    return id;
}

std::optional<QString> ClaudeAdapter::readCutOutput(const QString &, const QString &tail) const
{
    return finalJsonObject(tail, [](const QJsonObject &object) {
        return Json::string(object, QLatin1String("result")).has_value()
            || Json::boolean(object, QLatin1String("is_error")) == true;
    });
}
