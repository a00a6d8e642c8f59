/*
 * Maps connector commands and command-line tools to theme colour tokens and resolves a token to a
 * colour in the current scheme. All lookups are exact, case-sensitive string matches, and gray is
 * the fallback for a name or command that is not known.
 */
#include "ui/agents/ConnectorColor.h"

#include <QHash>

ColorToken toolColorToken(const CLITool &tool)
{
    // The table is built once, on the first call. A tool's colour name must match a key exactly,
    // so "blue" in lower case falls back to gray.
    static const QHash<QString, ColorToken> byName {
        {QStringLiteral("Blue"), ColorToken::Blue},
        {QStringLiteral("Green"), ColorToken::Green},
        {QStringLiteral("Yellow"), ColorToken::Yellow},
        {QStringLiteral("Red"), ColorToken::Red},
        {QStringLiteral("Orange"), ColorToken::Orange},
        {QStringLiteral("Purple"), ColorToken::Purple},
        {QStringLiteral("Indigo"), ColorToken::Indigo},
        {QStringLiteral("Pink"), ColorToken::Pink},
        {QStringLiteral("Teal"), ColorToken::Teal},
        {QStringLiteral("Cyan"), ColorToken::Cyan},
    };
    return byName.value(tool.colorToken, ColorToken::Gray);
}

ColorToken connectorColorToken(const QString &command)
{
    // A known command-line tool takes precedence over the API table below, so a tool registered
    // under one of those commands keeps its own colour.
    if (const CLITool *tool = CLITool::find(command))
        return toolColorToken(*tool);
    static const QHash<QString, ColorToken> byCommand {
        {QStringLiteral("chatgpt-api"), ColorToken::Green},
        {QStringLiteral("claude-api"), ColorToken::Orange},
        {QStringLiteral("gemini-api"), ColorToken::Blue},
        {QStringLiteral("apple-intelligence"), ColorToken::Cyan},
    };
    return byCommand.value(command, ColorToken::Gray);
}

QColor connectorColor(const Agent &agent)
{
    // The agent's connector field holds its command. The token is resolved on every call, so the
    // colour follows a change of scheme.
    return ThemeColors::current(connectorColorToken(agent.connector));
}
