/*
 * Maps ProcessLog values to and from rows of the process_logs table through the shared connection,
 * one statement per call. The two list fields are kept as JSON text: they are encoded with Json on
 * write and decoded by stringListColumn on read. Every full-row read goes through fromRow. update
 * and finishRunning share one SQL text and one parameter builder, so they write the same columns
 * and differ only in the running-status guard. That guard and the one in markCancelledIfRunning
 * decide which end state a run keeps when a finish and a cancel race.
 */
#include "storage/ProcessLogRepository.h"

#include "common/Json.h"

namespace {

// An absent list is stored as the text "null", not as SQL NULL, so the column always holds JSON
// text; an empty list is still encoded by Json::fromStringList.
SQLiteValue memoryIds(const std::optional<QStringList> &ids)
{
    return SQLiteValue::text(ids ? Json::fromStringList(*ids) : QStringLiteral("null"));
}

// A NULL or non-text column, or text that Json::parseStringList does not accept, gives an empty
// list, so bad JSON never makes a read throw.
QStringList stringListColumn(const SQLiteRow &row, const QString &column)
{
    const auto text = Row::optionalText(row, column);
    if (!text)
        return {};
    return Json::parseStringList(*text).value_or(QStringList());
}

} // namespace

ProcessLog ProcessLogRepository::fromRow(const SQLiteRow &row)
{
    ProcessLog log;
    log.id = Row::text(row, QStringLiteral("id"));
    log.sessionId = Row::text(row, QStringLiteral("session_id"));
    log.agentId = Row::text(row, QStringLiteral("agent_id"));
    log.messageId = Row::optionalText(row, QStringLiteral("message_id"));
    log.command = Row::text(row, QStringLiteral("command"));
    log.args = stringListColumn(row, QStringLiteral("args"));
    const auto status = Row::optionalText(row, QStringLiteral("status"));
    // A missing column and an unrecognised status both fall back to failed, so such a row never
    // reads as still running.
    log.status = (status ? processStatusFromRawValue(*status) : std::nullopt).value_or(ProcessStatus::failed);
    log.stdoutPreview = Row::optionalText(row, QStringLiteral("stdout_preview"));
    log.stderrPreview = Row::optionalText(row, QStringLiteral("stderr_preview"));
    log.startTime = Row::text(row, QStringLiteral("start_time"));
    log.endTime = Row::optionalText(row, QStringLiteral("end_time"));
    log.exitCode = Row::optionalInteger(row, QStringLiteral("exit_code"));
    log.tokenEstimate = Row::optionalInteger(row, QStringLiteral("token_estimate"));
    log.executionMs = Row::optionalInteger(row, QStringLiteral("execution_ms"));
    log.role = Row::text(row, QStringLiteral("role"), QStringLiteral("agent"));
    log.referencedMemoryIds = stringListColumn(row, QStringLiteral("referenced_memory_ids"));
    return log;
}

void ProcessLogRepository::insert(const ProcessLog &log)
{
    // The column list, the ? marks and the values below all count sixteen and must stay in the
    // same order, since values bind by position.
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

namespace {

// Ends with "WHERE id = ?" so finishRunning can append one more condition; the eleven placeholders
// are the ten SET values followed by the id.
const char kUpdateSql[]
    = "UPDATE process_logs SET status = ?, stdout_preview = ?, stderr_preview = ?,\n"
      "end_time = ?, exit_code = ?, token_estimate = ?, execution_ms = ?, message_id = ?, "
      "role = ?, referenced_memory_ids = ?\n"
      "WHERE id = ?";

// Returns the values in the placeholder order of kUpdateSql, with the id last; the memory ids come
// in already encoded by memoryIds.
SQLiteParams updateParameters(const ProcessLog &log, SQLiteValue referencedMemoryIds)
{
    return {
        SQLiteValue::text(rawValue(log.status)),
        SQLiteValue::optionalText(log.stdoutPreview),
        SQLiteValue::optionalText(log.stderrPreview),
        SQLiteValue::optionalText(log.endTime),
        SQLiteValue::optionalInteger(log.exitCode),
        SQLiteValue::optionalInteger(log.tokenEstimate),
        SQLiteValue::optionalInteger(log.executionMs),
        SQLiteValue::optionalText(log.messageId),
        SQLiteValue::text(log.role),
        std::move(referencedMemoryIds),
        SQLiteValue::text(log.id),
    };
}

} // namespace

void ProcessLogRepository::update(const ProcessLog &log)
{
    db().execute(QString::fromLatin1(kUpdateSql), updateParameters(log, memoryIds(log.referencedMemoryIds)));
}

bool ProcessLogRepository::finishRunning(const ProcessLog &log)
{
    // The appended text joins the id test with AND. execute returns the change count, so false
    // means there is no such id or the row has left running, for instance after
    // markCancelledIfRunning set it to cancelled.
    return db().execute(QString::fromLatin1(kUpdateSql) + QStringLiteral(" AND status = 'running'"),
               updateParameters(log, memoryIds(log.referencedMemoryIds)))
        > 0;
}

void ProcessLogRepository::setMessageIdOfCompleted(const QString &id, const QString &messageId)
{
    // Because of the status guard, a run that is still running, or that ended any other way, keeps
    // its message_id, and the caller is not told which happened.
    db().execute(
        QStringLiteral("UPDATE process_logs SET message_id = ? WHERE id = ? AND status = 'completed'"),
        {SQLiteValue::text(messageId), SQLiteValue::text(id)});
}

QList<ProcessLog> ProcessLogRepository::fetchForSession(const QString &sessionId) const
{
    QList<ProcessLog> logs;
    for (const SQLiteRow &row :
        db().query(QStringLiteral("SELECT * FROM process_logs WHERE session_id = ? ORDER BY start_time ASC"),
            {SQLiteValue::text(sessionId)}))
        logs.append(fromRow(row));
    return logs;
}

std::optional<ProcessLog> ProcessLogRepository::latestForMessage(const QString &messageId) const
{
    // When several runs point at one message, the one with the latest start_time wins.
    const std::optional<SQLiteRow> row = db().queryFirst(
        QStringLiteral("SELECT * FROM process_logs WHERE message_id = ? ORDER BY start_time DESC LIMIT 1"),
        {SQLiteValue::text(messageId)});
    if (!row)
        return std::nullopt;
    return fromRow(*row);
}

QList<ProcessLogSummary> ProcessLogRepository::fetchRecentForSession(
    const QString &sessionId, int limit) const
{
    // The outputs (up to 100,000 characters each) stay in the table; only their emptiness is read.
    const QList<SQLiteRow> rows = db().query(
        QStringLiteral("SELECT id, session_id, agent_id, message_id, command, args, status,\n"
                       "stdout_preview IS NOT NULL AND stdout_preview <> '' AS has_stdout,\n"
                       "stderr_preview IS NOT NULL AND stderr_preview <> '' AS has_stderr,\n"
                       "start_time, end_time, exit_code, token_estimate, execution_ms, role, "
                       "referenced_memory_ids\n"
                       "FROM process_logs WHERE session_id = ? ORDER BY start_time DESC, rowid DESC LIMIT ?"),
        {SQLiteValue::text(sessionId), SQLiteValue::integer(qMax(0, limit))});
    QList<ProcessLogSummary> summaries;
    summaries.reserve(rows.size());
    // The rows are walked backwards so the result is oldest first: fetched as C, B, A, they come
    // back as A, B, C.
    for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
        ProcessLogSummary summary;
        summary.log = fromRow(*row);
        // The output texts were not selected, so these two flags are all the summary knows about
        // them.
        summary.hasStdout = Row::boolean(*row, QStringLiteral("has_stdout"));
        summary.hasStderr = Row::boolean(*row, QStringLiteral("has_stderr"));
        summaries.append(std::move(summary));
    }
    return summaries;
}

ProcessLogCounts ProcessLogRepository::countsForSession(const QString &sessionId) const
{
    // ?1 is a numbered parameter, so the one bound session id serves both sub-selects.
    const std::optional<SQLiteRow> row = db().queryFirst(
        // Two counts over indexes: the session's (the narrowest entries) and the small one of the
        // running runs ("+" keeps the planner from the session's index there), rather than one
        // pass that reads every run's status.
        QStringLiteral("SELECT (SELECT COUNT(*) FROM process_logs WHERE session_id = ?1) AS total, "
                       "(SELECT COUNT(*) FROM process_logs WHERE status = 'running' AND +session_id = ?1) "
                       "AS running"),
        {SQLiteValue::text(sessionId)});
    if (!row)
        return {};
    // A run counts as running only when its status is exactly 'running'; cancelled and finished
    // runs count only in total.
    return {Row::integer(*row, QStringLiteral("total")), Row::integer(*row, QStringLiteral("running"))};
}

std::optional<ProcessLogOutputs> ProcessLogRepository::fetchOutputs(const QString &id) const
{
    const std::optional<SQLiteRow> row = db().queryFirst(
        QStringLiteral("SELECT stdout_preview, stderr_preview FROM process_logs WHERE id = ?"),
        {SQLiteValue::text(id)});
    if (!row)
        return std::nullopt;
    return ProcessLogOutputs {Row::optionalText(*row, QStringLiteral("stdout_preview")),
        Row::optionalText(*row, QStringLiteral("stderr_preview"))};
}

bool ProcessLogRepository::markCancelledIfRunning(const QString &id)
{
    // The status test makes this a no-op on a run that has already ended. end_time takes
    // datetime('now'), which is UTC text in the form "YYYY-MM-DD HH:MM:SS".
    return db().execute(
               QStringLiteral("UPDATE process_logs SET status = 'cancelled', end_time = datetime('now') "
                              "WHERE id = ? AND status = 'running'"),
               {SQLiteValue::text(id)})
        > 0;
}
