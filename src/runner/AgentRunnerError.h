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
        noOutput
    };

    static AgentRunnerError connectorNotFound(const QString &command);
    static AgentRunnerError timeout(qint64 limitMs);
    static AgentRunnerError cliFailed(const QString &agentName, const QString &detail);
    // `rawOutput`: the start of the tool's output, shown under the explanation.
    static AgentRunnerError parseError(const QString &agentName, const QString &rawOutput);
    static AgentRunnerError mutexTimeout(const QString &command);
    static AgentRunnerError unsupportedConnector(const QString &name);
    static AgentRunnerError noOutput();

    Case errorCase() const { return m_case; }
    QString description() const override;

private:
    AgentRunnerError(Case errorCase, QString first = {}, QString second = {}, qint64 number = 0);

    Case m_case;
    QString m_first;
    QString m_second;
    qint64 m_number = 0;
};
