#pragma once

#include "connectors/ProcessLog.h"
#include "storage/Repository.h"

#include <QList>

// The `process_logs` table: one row per run.
class ProcessLogRepository : public Repository
{
public:
    using Repository::Repository;

    void insert(const ProcessLog &log) const;
    // Writes the end-of-run fields; the session, agent, command, arguments and start time are
    // fixed at insert. An id without a row changes nothing.
    void update(const ProcessLog &log) const;
    // Oldest start first.
    QList<ProcessLog> fetchForSession(const QString &sessionId) const;
};
