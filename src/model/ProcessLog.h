#pragma once

#include "model/ProcessStatus.h"

#include <QString>
#include <QStringList>

#include <optional>

// The record of one run of an agent's turn through a tool or an API. Inserted as `running`
// when the run starts and updated once when it ends.
struct ProcessLog
{
    QString id;
    QString sessionId;
    QString agentId;
    std::optional<QString> messageId;
    QString command;
    QStringList args;
    ProcessStatus status = ProcessStatus::running;
    std::optional<QString> stdoutPreview;
    std::optional<QString> stderrPreview;
    QString startTime;
    std::optional<QString> endTime;
    std::optional<qint64> exitCode;
    std::optional<qint64> tokenEstimate;
    std::optional<qint64> executionMs;
    QString role = QStringLiteral("agent");
    std::optional<QStringList> referencedMemoryIds; // stored as "null" when absent

    bool operator==(const ProcessLog &other) const = default;
};
