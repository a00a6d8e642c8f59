#pragma once

#include <QString>

// The outcome of an agent's connection test: the start of the reply and how long it took, or
// the message to show.
struct AgentTestResult
{
    bool success = false;
    QString output; // success: at most the first 100 characters of the reply
    qint64 timeMs = 0; // success: whole milliseconds
    QString error; // failure

    static AgentTestResult succeeded(QString output, qint64 timeMs)
    {
        return {true, std::move(output), timeMs, {}};
    }
    static AgentTestResult failed(QString error) { return {false, {}, 0, std::move(error)}; }
};
