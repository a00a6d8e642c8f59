/*
 * Writes and reads process_logs rows. insert fills all sixteen columns, update rewrites only the
 * end-of-run fields of the row matching the id, and fetchForSession rebuilds a session's rows
 * through ProcessLog::fromRow. String lists are stored as JSON text.
 */
#include "connectors/ProcessLogRepository.h"

#include "common/Json.h"

namespace {

// An absent list is stored as the text "null" rather than SQL NULL, so the column always holds
// JSON text; a present but empty list is stored as its own JSON form.
SQLiteValue memoryIds(const std::optional<QStringList> &ids)
{
    return SQLiteValue::text(ids ? Json::fromStringList(*ids) : QStringLiteral("null"));
}

} // namespace

void ProcessLogRepository::insert(const ProcessLog &log) const
{
    // The sixteen placeholders bind by position, so the value list must keep the column order;
    // args is always JSON text, even when empty.
    db().execute(QStringLiteral(
                     "INSERT INTO process_logs (id, session_id, agent_id, message_id, command, args, status, "
                     "stdout_preview, stderr_preview, start_time, end_time, exit_code, token_estimate, "
                     "execution_ms, role, referenced_memory_ids)\n"
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {
            SQLiteValue::text(log.id),
            SQLiteValue::text(log.sessionId),
            SQLiteValue::text(log.agentId),
            SQLiteValue::optionalText(log.messageId),
            SQLiteValue::text(log.command),
            SQLiteValue::text(Json::fromStringList(log.args)),
            SQLiteValue::text(rawValue(log.status)),
            SQLiteValue::optionalText(log.stdoutPreview),
            SQLiteValue::optionalText(log.stderrPreview),
            SQLiteValue::text(log.startTime),
            SQLiteValue::optionalText(log.endTime),
            SQLiteValue::optionalInteger(log.exitCode),
            SQLiteValue::optionalInteger(log.tokenEstimate),
            SQLiteValue::optionalInteger(log.executionMs),
            SQLiteValue::text(log.role),
            memoryIds(log.referencedMemoryIds),
        });
}

void ProcessLogRepository::update(const ProcessLog &log) const
{
    // Values bind in SET order with the id last for the WHERE clause; session, agent, command,
    // args and start_time are left as they were inserted.
    db().execute(
        QStringLiteral("UPDATE process_logs SET status = ?, stdout_preview = ?, stderr_preview = ?,\n"
                       "end_time = ?, exit_code = ?, token_estimate = ?, execution_ms = ?, message_id = ?, "
                       "role = ?, referenced_memory_ids = ?\n"
                       "WHERE id = ?"),
        {
            SQLiteValue::text(rawValue(log.status)),
            SQLiteValue::optionalText(log.stdoutPreview),
            SQLiteValue::optionalText(log.stderrPreview),
            SQLiteValue::optionalText(log.endTime),
            SQLiteValue::optionalInteger(log.exitCode),
            SQLiteValue::optionalInteger(log.tokenEstimate),
            SQLiteValue::optionalInteger(log.executionMs),
            SQLiteValue::optionalText(log.messageId),
            SQLiteValue::text(log.role),
            memoryIds(log.referencedMemoryIds),
            SQLiteValue::text(log.id),
        });
}

QList<ProcessLog> ProcessLogRepository::fetchForSession(const QString &sessionId) const
{
    QList<ProcessLog> logs;
    // start_time is compared as text, so the rows come back in time order only as far as the
    // stored text sorts that way.
    for (const SQLiteRow &row :
        db().query(QStringLiteral("SELECT * FROM process_logs WHERE session_id = ? ORDER BY start_time ASC"),
            {SQLiteValue::text(sessionId)}))
        logs.append(ProcessLog::fromRow(row));
    return logs;
}
