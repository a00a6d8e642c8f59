/*
 * Turns one process_logs row into a ProcessLog: list columns are decoded from JSON text, and
 * missing or unreadable values get defaults instead of failing the load.
 */
#include "connectors/ProcessLog.h"

#include "common/Json.h"

namespace {

// A NULL column, or text that does not parse as a JSON list of strings, yields an empty list, so a
// damaged row still loads.
QStringList stringListColumn(const SQLiteRow &row, const QString &column)
{
    const auto text = Row::optionalText(row, column);
    if (!text)
        return {};
    return Json::parseStringList(*text).value_or(QStringList());
}

} // namespace

ProcessLog ProcessLog::fromRow(const SQLiteRow &row)
{
    ProcessLog log;
    log.id = Row::text(row, QStringLiteral("id"));
    log.sessionId = Row::text(row, QStringLiteral("session_id"));
    log.agentId = Row::text(row, QStringLiteral("agent_id"));
    log.messageId = Row::optionalText(row, QStringLiteral("message_id"));
    log.command = Row::text(row, QStringLiteral("command"));
    log.args = stringListColumn(row, QStringLiteral("args"));
    const auto status = Row::optionalText(row, QStringLiteral("status"));
    // A NULL status, or one processStatusFromRawValue does not recognise, is read as failed.
    log.status = (status ? processStatusFromRawValue(*status) : std::nullopt).value_or(ProcessStatus::failed);
    log.stdoutPreview = Row::optionalText(row, QStringLiteral("stdout_preview"));
    log.stderrPreview = Row::optionalText(row, QStringLiteral("stderr_preview"));
    log.startTime = Row::text(row, QStringLiteral("start_time"));
    log.endTime = Row::optionalText(row, QStringLiteral("end_time"));
    log.exitCode = Row::optionalInteger(row, QStringLiteral("exit_code"));
    log.tokenEstimate = Row::optionalInteger(row, QStringLiteral("token_estimate"));
    log.executionMs = Row::optionalInteger(row, QStringLiteral("execution_ms"));
    // "agent" is passed as the default, for rows that carry no role.
    log.role = Row::text(row, QStringLiteral("role"), QStringLiteral("agent"));
    log.referencedMemoryIds = stringListColumn(row, QStringLiteral("referenced_memory_ids"));
    return log;
}
