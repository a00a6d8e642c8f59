#pragma once

#include "model/ProcessLog.h"
#include "model/ProcessLogSummary.h"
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
    // The newest `limit` runs of the session by start time, oldest first, without their output
    // texts: what the process monitor lists.
    QList<ProcessLogSummary> fetchRecentForSession(const QString &sessionId, int limit) const;
    // Every run of the session, and those still marked running.
    ProcessLogCounts countsForSession(const QString &sessionId) const;
    // The outputs of one run; nothing when there is no such run.
    std::optional<ProcessLogOutputs> fetchOutputs(const QString &id) const;
    // The process monitor's force kill: marks the run cancelled, ending now (SQLite's UTC clock),
    // only while it is still running. Returns whether the row changed.
    bool markCancelledIfRunning(const QString &id);
    // The newest run that produced the message (latest start time); nothing without one.
    std::optional<ProcessLog> latestForMessage(const QString &messageId) const;
};
