/*
 * Holds the composer's fixed list of slash commands. Each entry has the command word, a short
 * description and a usage pattern, in which angle brackets mark a value to fill in and a bar
 * separates the choices, as in "on|off".
 */
#include "ui/chat/SlashCommand.h"

const QList<SlashCommand> &SlashCommand::allCommands()
{
    // A function-local static is built once, on the first call, and C++ makes that first
    // initialisation safe across threads. Every call returns a reference to this same list, in the
    // order written here, so callers get no copy unless they make one.
    static const QList<SlashCommand> commands = {
        {QStringLiteral("/ask"), QStringLiteral("Ask a specific agent"),
            QStringLiteral("/ask <name> <message>")},
        {QStringLiteral("/discuss"), QStringLiteral("All agents discuss"),
            QStringLiteral("/discuss <message>")},
        {QStringLiteral("/vote"), QStringLiteral("All agents vote"), QStringLiteral("/vote <message>")},
        {QStringLiteral("/facilitator"), QStringLiteral("Change facilitator"),
            QStringLiteral("/facilitator <name>")},
        {QStringLiteral("/agents"), QStringLiteral("List agents"), QStringLiteral("/agents")},
        {QStringLiteral("/status"), QStringLiteral("Show agent status"), QStringLiteral("/status")},
        {QStringLiteral("/clear"), QStringLiteral("Clear chat history"), QStringLiteral("/clear")},
        {QStringLiteral("/export"), QStringLiteral("Export as Markdown"), QStringLiteral("/export")},
        {QStringLiteral("/autonomous"), QStringLiteral("Toggle autonomous speaking"),
            QStringLiteral("/autonomous on|off")},
        {QStringLiteral("/reactions"), QStringLiteral("Toggle reactions"),
            QStringLiteral("/reactions on|off")},
        {QStringLiteral("/debate"), QStringLiteral("Start structured debate"),
            QStringLiteral("/debate <topic>")},
        {QStringLiteral("/workspace"), QStringLiteral("Toggle workspace panel"),
            QStringLiteral("/workspace")},
        {QStringLiteral("/processes"), QStringLiteral("Toggle process monitor"),
            QStringLiteral("/processes")},
        {QStringLiteral("/template"), QStringLiteral("Apply session template"),
            QStringLiteral("/template <name>")},
    };
    return commands;
}
