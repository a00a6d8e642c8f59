#pragma once

#include "model/ProcessLog.h"
#include "storage/Repository.h"

#include <QList>

#include <optional>

// The `process_logs` table: one row per run.
class ProcessLogRepository : public Repository
{
public:
    // Decodes a `process_logs` row; never fails. A column of the wrong kind takes its default,
    // an unknown status reads as `failed`, and both list columns always decode to a list
    // (empty for "null" or anything that is not a JSON array of strings).
    static ProcessLog fromRow(const SQLiteRow &row);

    using Repository::Repository;

    void insert(const ProcessLog &log);
    // Writes the end-of-run fields; the session, agent, command, arguments and start time are
    // fixed at insert. An id without a row changes nothing.
    void update(const ProcessLog &log);
    // The same, only while the row is still `running`: a run the user stopped from the process
    // monitor stays `cancelled`. Returns whether the row changed.
    bool finishRunning(const ProcessLog &log);
    // Records the message a completed run produced; any other row is left alone.
    void setMessageIdOfCompleted(const QString &id, const QString &messageId);
    // Oldest start first.
    QList<ProcessLog> fetchForSession(const QString &sessionId) const;
    // The newest run that produced the message (latest start time); nothing without one.
    std::optional<ProcessLog> latestForMessage(const QString &messageId) const;
};
