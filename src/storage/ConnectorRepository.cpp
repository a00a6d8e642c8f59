/*
 * Reads and writes connector rows keyed by command. Optional enumeration columns are stored as
 * their raw text and read back through enumColumn, so NULL and text that names no case both become
 * an empty optional. The connector type has no empty state and falls back to cli. upsert is the
 * only write; remove deletes by command.
 */
#include "storage/ConnectorRepository.h"

namespace {

// A NULL or missing column never reaches fromRawValue; otherwise the parse result is returned as
// it is.
template<typename E> std::optional<E> enumColumn(const SQLiteRow &row, const QString &column)
{
    const auto text = Row::optionalText(row, column);
    return text ? fromRawValue<E>(*text) : std::nullopt;
}

// Writes SQL NULL for an empty optional, so a round trip through the table keeps it empty.
template<typename E> SQLiteValue optionalRaw(const std::optional<E> &value)
{
    return value ? SQLiteValue::text(rawValue(*value)) : SQLiteValue::null();
}

} // namespace

Connector ConnectorRepository::fromRow(const SQLiteRow &row)
{
    Connector c;
    c.command = Row::text(row, QStringLiteral("command"));
    c.path = Row::text(row, QStringLiteral("path"));
    c.version = Row::optionalText(row, QStringLiteral("version"));
    // A row without a prompt flag reads as "-p".
    c.promptFlag = Row::text(row, QStringLiteral("prompt_flag"), QStringLiteral("-p"));
    c.streamFlag = Row::optionalText(row, QStringLiteral("stream_flag"));
    c.customPath = Row::optionalText(row, QStringLiteral("custom_path"));
    c.detectedAt = Row::text(row, QStringLiteral("detected_at"));
    // Only the exact text "api" selects the API type; NULL, "API" or anything else reads as cli.
    c.connectorType = Row::optionalText(row, QStringLiteral("connector_type")) == QLatin1String("api")
        ? ConnectorType::api
        : ConnectorType::cli;
    c.apiConnectorType = enumColumn<APIConnectorType>(row, QStringLiteral("api_connector_type"));
    c.apiBaseURL = Row::optionalText(row, QStringLiteral("api_base_url"));
    c.apiKeyRef = Row::optionalText(row, QStringLiteral("api_key_ref"));
    c.adapterType = enumColumn<AdapterType>(row, QStringLiteral("adapter_type"));
    c.authMethod = enumColumn<AuthMethod>(row, QStringLiteral("auth_method"));
    return c;
}

std::optional<Connector> ConnectorRepository::fetch(const QString &command) const
{
    // The first row is used, so the lookup depends on command matching at most one row.
    const auto row = db().queryFirst(
        QStringLiteral("SELECT * FROM connectors WHERE command = ?"), {SQLiteValue::text(command)});
    if (!row)
        return std::nullopt;
    return fromRow(*row);
}

QList<Connector> ConnectorRepository::fetchAll() const
{
    QList<Connector> result;
    // Sorted as stored text, so detected_at values must share one format for newest-first to hold.
    for (const SQLiteRow &row :
        db().query(QStringLiteral("SELECT * FROM connectors ORDER BY detected_at DESC")))
        result.append(fromRow(row));
    return result;
}

void ConnectorRepository::upsert(const Connector &c)
{
    // custom_path is written on first insert only and is absent from the update list; command is
    // the conflict key.
    db().execute(
        QStringLiteral(
            R"(INSERT INTO connectors (command, path, version, prompt_flag, stream_flag, custom_path, detected_at,
                      connector_type, api_connector_type, api_base_url, api_key_ref, adapter_type, auth_method)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)
ON CONFLICT(command) DO UPDATE SET
    path = excluded.path,
    version = excluded.version,
    prompt_flag = excluded.prompt_flag,
    stream_flag = excluded.stream_flag,
    detected_at = excluded.detected_at,
    connector_type = excluded.connector_type,
    api_connector_type = excluded.api_connector_type,
    api_base_url = excluded.api_base_url,
    api_key_ref = excluded.api_key_ref,
    adapter_type = excluded.adapter_type,
    auth_method = excluded.auth_method)"),
        {
            SQLiteValue::text(c.command),
            SQLiteValue::text(c.path),
            SQLiteValue::optionalText(c.version),
            SQLiteValue::text(c.promptFlag),
            SQLiteValue::optionalText(c.streamFlag),
            SQLiteValue::optionalText(c.customPath),
            SQLiteValue::text(c.detectedAt),
            SQLiteValue::text(rawValue(c.connectorType)),
            optionalRaw(c.apiConnectorType),
            SQLiteValue::optionalText(c.apiBaseURL),
            SQLiteValue::optionalText(c.apiKeyRef),
            optionalRaw(c.adapterType),
            optionalRaw(c.authMethod),
        });
}

void ConnectorRepository::remove(const QString &command)
{
    // A command with no row deletes nothing and raises no error.
    db().execute(QStringLiteral("DELETE FROM connectors WHERE command = ?"), {SQLiteValue::text(command)});
}
