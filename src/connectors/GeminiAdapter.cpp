/*
 * Builds the gemini command line with the prompt fed on standard input, reads the tool's JSON
 * answer back and supplies the shell lines of an interactive sign-in. Parsing prefers the string
 * "response" field of a JSON object and otherwise falls back to the trimmed raw text. Session ids
 * are read with ClaudeAdapter's rule, and a cut-off output counts only when its final JSON object
 * carries a response.
 */
#include "connectors/GeminiAdapter.h"

#include "common/Json.h"
#include "common/Text.h"
#include "connectors/ClaudeAdapter.h"

#include <QCoreApplication>

CLICommand GeminiAdapter::buildArguments(const QString &prompt, const AdapterOptions &options) const
{
    CLICommand command;
    QStringList &args = command.arguments;
    args << QStringLiteral("-p");
    // The tool appends the "-p" text to what it reads from standard input; the prompt itself
    // always goes there, so a text that starts with "-" is never taken for an option.
    command.standardInput = prompt.toUtf8();
    // The empty argument after "-p" gives the flag a value that adds nothing to the prompt read
    // from standard input.
    args << QString();
    args << QStringLiteral("--output-format") << QStringLiteral("json") << QStringLiteral("--approval-mode")
         << options.geminiApprovalMode;
    // Resuming is asked for only when an earlier run left a session id.
    if (options.cliSessionId)
        args << QStringLiteral("--resume") << *options.cliSessionId;
    // All extra folders go into one comma-joined argument, so {"/a", "/b"} becomes "/a,/b".
    if (!options.additionalDirectories.isEmpty())
        args << QStringLiteral("--include-directories")
             << options.additionalDirectories.join(QLatin1Char(','));
    return command;
}

// A JSON object without a string "response" falls through as well, so the caller then gets the
// whole JSON text trimmed rather than an empty answer.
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
    // A fresh ClaudeAdapter does the reading, so both tools' session ids follow one rule.
    return ClaudeAdapter().extractSessionId(output);
}

// The head is ignored; only the tail, where the final object ends the output, is searched.
std::optional<QString> GeminiAdapter::readCutOutput(const QString &, const QString &tail) const
{
    return finalJsonObject(tail, [](const QJsonObject &object) {
        return Json::string(object, QLatin1String("response")).has_value();
    });
}

QStringList GeminiAdapter::signInSteps(const QString &tool) const
{
    // Each instruction is translated under the "SandboxManager" context and wrapped in a
    // double-quoted echo.
    auto say = [](const char *text) -> QString {
        return QStringLiteral("echo \"") + QCoreApplication::translate("SandboxManager", text) + QLatin1Char('"');
    };
    // settings.json is written only when it is absent, so an existing one is kept; the tool then
    // runs in the foreground between the printed instructions and the result check.
    return {
        QStringLiteral("AUTH_FILE=\"$GEMINI_CLI_HOME/.gemini/oauth_creds.json\""),
        QString(),
        QStringLiteral("# Pre-create settings.json with OAuth auth type if missing"),
        QStringLiteral("if [ ! -f \"$GEMINI_CLI_HOME/.gemini/settings.json\" ]; then"),
        QStringLiteral("    mkdir -p \"$GEMINI_CLI_HOME/.gemini\""),
        QStringLiteral("    cat > \"$GEMINI_CLI_HOME/.gemini/settings.json\" << 'SETTINGS_EOF'"),
        QStringLiteral("{"),
        QStringLiteral("  \"selectedAuthType\": \"oauth-personal\","),
        QStringLiteral("  \"security\": {"),
        QStringLiteral("    \"auth\": {"),
        QStringLiteral("      \"selectedType\": \"oauth-personal\""),
        QStringLiteral("    }"),
        QStringLiteral("  }"),
        QStringLiteral("}"),
        QStringLiteral("SETTINGS_EOF"),
        QStringLiteral("fi"),
        QString(),
        QStringLiteral("echo \"=== Colloquin: gemini auth ===\""),
        QStringLiteral("echo \"\""),
        say("1. Y を入力してEnterを押してください"),
        say("2. ブラウザで認証を完了してください"),
        say("3. 表示される認証コードを貼り付けてEnterを押してください"),
        say("4. 認証完了後 Ctrl+C を押してください"),
        QStringLiteral("echo \"\""),
        QString(),
        QStringLiteral("# Run gemini in foreground — interactive TTY required for"),
        QStringLiteral("# Y/n consent prompt and verification code paste."),
        tool,
        QString(),
        QStringLiteral("# Check result"),
    };
}
