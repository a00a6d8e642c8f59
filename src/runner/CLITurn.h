#pragma once

#include "model/Message.h"
#include "runner/TurnContext.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

class AgentRunner;

// The command-line path of a turn: connector mutex, working folder and its files, the run under
// its time limit, then the reply: failure tests, reply texts, tool session id, process log,
// memories, stored messages. The agent is idle and the connector free on every path.
class CLITurn
{
public:
    static QCoro::Task<QList<Message>> run(AgentRunner *runner, TurnContext turn);

    // Writes "NOTES.md" holding "# Notes\n" into `folder` unless one exists. Errors are ignored.
    static void seedNotesFile(const QString &folder);
    // Whether the text holds one of the tools' sign-in failure phrases (any letter case).
    static bool isAuthError(const QString &text);
};
