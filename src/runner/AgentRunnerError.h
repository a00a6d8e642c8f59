#pragma once

#include "common/Error.h"

#include <QString>

// The failures of one agent's turn. `description()` is the text the chat shows.
class AgentRunnerError : public Error
{
public:
    enum class Case {
        connectorNotFound,
        timeout,
        cliFailed,
        parseError,
        mutexTimeout,
        unsupportedConnector,
        noOutput,
        stopped,
        outputTooLarge
    };

    static AgentRunnerError connectorNotFound(const QString &command);
    // `lastErrorLine`: the last line the tool wrote to standard error before the limit, shown
    // after the time so the user reads what the tool was doing (retrying a failing API, say).
    static AgentRunnerError timeout(qint64 limitMs, const QString &lastErrorLine = {});
    static AgentRunnerError cliFailed(const QString &agentName, const QString &detail);
    // `rawOutput`: the start of the tool's output, shown under the explanation.
    static AgentRunnerError parseError(const QString &agentName, const QString &rawOutput);
    static AgentRunnerError mutexTimeout(const QString &command);
    static AgentRunnerError unsupportedConnector(const QString &name);
    static AgentRunnerError noOutput();
    // The run was stopped (by the user, a deleted session or agent, the quit path) before it
    // finished: not a reply and not a failure of the tool.
    static AgentRunnerError stopped();
    // The tool wrote more than the process manager keeps, and what was kept (the start and the
    // end of its output) holds no reply. `bytes`: all it wrote to standard output. Without an
    // agent name the text has no name in front.
    static AgentRunnerError outputTooLarge(const QString &agentName, qint64 bytes);

    Case errorCase() const { return m_case; }
    QString description() const override;

private:
    AgentRunnerError(Case errorCase, QString first = {}, QString second = {}, qint64 number = 0);

    Case m_case;
    QString m_first;
    QString m_second;
    qint64 m_number = 0;
};
