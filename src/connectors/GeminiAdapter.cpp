#include "connectors/GeminiAdapter.h"

#include "common/Json.h"
#include "common/Text.h"
#include "connectors/ClaudeAdapter.h"

CLICommand GeminiAdapter::buildArguments(const QString &prompt, const AdapterOptions &options) const
{
    CLICommand command;
    QStringList &args = command.arguments;
    args << QStringLiteral("-p");
    // The tool appends the "-p" text to what it reads from standard input; the prompt itself
    // always goes there, so a text that starts with "-" is never taken for an option.
    command.standardInput = prompt.toUtf8();
    args << QString();
    args << QStringLiteral("--output-format") << QStringLiteral("json") << QStringLiteral("--approval-mode")
         << options.geminiApprovalMode;
    if (options.cliSessionId)
        args << QStringLiteral("--resume") << *options.cliSessionId;
    if (!options.additionalDirectories.isEmpty())
        args << QStringLiteral("--include-directories")
             << options.additionalDirectories.join(QLatin1Char(','));
    return command;
}

QString GeminiAdapter::parseOutput(const QString &output) const
{
    if (const auto object = Json::parseObject(output)) {
        if (const auto response = Json::string(*object, QLatin1String("response")))
            return *response;
    }
    if (output.isEmpty())
        return {};
    return Text::trimmed(output);
}

std::optional<QString> GeminiAdapter::extractSessionId(const QString &output) const
{
    return ClaudeAdapter().extractSessionId(output);
}

std::optional<QString> GeminiAdapter::readCutOutput(const QString &, const QString &tail) const
{
    return finalJsonObject(tail, [](const QJsonObject &object) {
        return Json::string(object, QLatin1String("response")).has_value();
    });
}
