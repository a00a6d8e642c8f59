#include "ui/agents/ConnectorColor.h"

#include <QHash>

ColorToken connectorColorToken(const QString &command)
{
    static const QHash<QString, ColorToken> byCommand {
        {QStringLiteral("claude"), ColorToken::Purple},
        {QStringLiteral("gemini"), ColorToken::Blue},
        {QStringLiteral("codex"), ColorToken::Green},
        {QStringLiteral("chatgpt-api"), ColorToken::Green},
        {QStringLiteral("claude-api"), ColorToken::Orange},
        {QStringLiteral("gemini-api"), ColorToken::Blue},
        {QStringLiteral("apple-intelligence"), ColorToken::Cyan},
    };
    return byCommand.value(command, ColorToken::Gray);
}

QColor connectorColor(const Agent &agent)
{
    return ThemeColors::current(connectorColorToken(agent.connector));
}
