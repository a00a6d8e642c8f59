/*
 * Defines the version-1 schema as an ordered list of IF NOT EXISTS statements, plus the steps that
 * bring a database file up to it. isComplete compares the names those statements create with the
 * names sqlite_master lists, so a file that already has everything costs one read. createTables
 * runs the whole list inside one transaction. migrate records version 1 in schema_version when no
 * version of at least 1 is found, and seedDefaultSettings adds whichever built-in settings keys
 * are absent. All four work on the connection the caller passes in and keep no state of their own
 * beyond the statement list and the expected names, each built once.
 */
#include "storage/DatabaseSchema.h"

#include "common/Logging.h"
#include "model/DefaultSettings.h"
#include "storage/SQLiteDatabase.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

// Declares and registers the logging category that the debug and warning lines in migrate write
// to, under the name DatabaseSchema.
COLLOQUIN_DECLARE_LOG(lcDatabaseSchema)
COLLOQUIN_LOG(lcDatabaseSchema, "DatabaseSchema")

namespace DatabaseSchema {

// Returns one shared list, built on the first call. isComplete derives its expected names from
// this list and createTables runs it, so a statement added here is both created and checked for.
const QStringList &statements()
{
    // Tables come before every index and trigger, because CREATE INDEX fails on a table that does
    // not exist yet. Each statement must keep its object name as a single word right after IF NOT
    // EXISTS, or isComplete looks for the wrong name. Columns added to an existing CREATE TABLE
    // here never reach files that already have that table, since IF NOT EXISTS then skips the
    // whole statement. The two triggers at the end give messages_fts a row under each inserted
    // message's rowid and remove it when the message is deleted.
    static const QStringList list = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS connectors ("
                       "command TEXT PRIMARY KEY, "
                       "path TEXT NOT NULL DEFAULT '', "
                       "version TEXT, "
                       "prompt_flag TEXT DEFAULT '-p', "
                       "stream_flag TEXT, "
                       "custom_path TEXT, "
                       "detected_at TEXT DEFAULT (datetime('now')), "
                       "connector_type TEXT NOT NULL DEFAULT 'cli', "
                       "api_connector_type TEXT, "
                       "api_base_url TEXT, "
                       "api_key_ref TEXT, "
                       "adapter_type TEXT, "
                       "auth_method TEXT)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS agents ("
                       "id TEXT PRIMARY KEY, "
                       "name TEXT NOT NULL, "
                       "connector TEXT NOT NULL, "
                       "persona TEXT DEFAULT '', "
                       "is_facilitator INTEGER DEFAULT 0, "
                       "traits TEXT DEFAULT '{}', "
                       "avatar_emoji TEXT DEFAULT '\U0001F916', "
                       "avatar_bg_color TEXT DEFAULT '#6366f1', "
                       "avatar_border_style TEXT DEFAULT 'solid', "
                       "model TEXT, "
                       "web_search_enabled INTEGER DEFAULT 0, "
                       "bash_tool_enabled INTEGER DEFAULT 0, "
                       "codex_sandbox_mode TEXT DEFAULT 'workspace-write', "
                       "gemini_approval_mode TEXT DEFAULT 'yolo', "
                       "effort TEXT, "
                       "show_intermediate_messages INTEGER DEFAULT 0, "
                       "persona_name TEXT DEFAULT '', "
                       "introduction TEXT, "
                       "memory_enabled INTEGER DEFAULT 1, "
                       "is_on_vacation INTEGER DEFAULT 0, "
                       "preset_id TEXT, "
                       "created_at TEXT DEFAULT (datetime('now')))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS sessions ("
                       "id TEXT PRIMARY KEY, "
                       "title TEXT NOT NULL, "
                       "conversation_style TEXT DEFAULT 'normal', "
                       "purpose TEXT DEFAULT 'free_chat', "
                       "description TEXT DEFAULT '', "
                       "user_name TEXT DEFAULT '', "
                       "last_read_at TEXT, "
                       "facilitator_cli_session_id TEXT, "
                       "created_at TEXT DEFAULT (datetime('now')), "
                       "updated_at TEXT DEFAULT (datetime('now')))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS session_agents ("
                       "session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE, "
                       "agent_id TEXT NOT NULL REFERENCES agents(id) ON DELETE CASCADE, "
                       "is_active INTEGER DEFAULT 1, "
                       "cli_session_id TEXT, "
                       "is_facilitator INTEGER DEFAULT 0, "
                       "is_muted INTEGER DEFAULT 0, "
                       "PRIMARY KEY (session_id, agent_id))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS messages ("
                       "id TEXT PRIMARY KEY, "
                       "session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE, "
                       "role TEXT NOT NULL CHECK(role IN "
                       "('user','agent','system','facilitator_internal','autonomous','reaction')), "
                       "agent_id TEXT REFERENCES agents(id), "
                       "content TEXT NOT NULL, "
                       "metadata TEXT DEFAULT '{}', "
                       "created_at TEXT DEFAULT (datetime('now')))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS reactions ("
                       "id TEXT PRIMARY KEY, "
                       "message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE, "
                       "agent_id TEXT REFERENCES agents(id), "
                       "emoji TEXT NOT NULL, "
                       "created_at TEXT DEFAULT (datetime('now')), "
                       "UNIQUE(message_id, agent_id))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS settings ("
                       "key TEXT PRIMARY KEY, "
                       "value TEXT NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS agent_memories ("
                       "id TEXT PRIMARY KEY, "
                       "agent_id TEXT NOT NULL REFERENCES agents(id) ON DELETE CASCADE, "
                       "session_id TEXT REFERENCES sessions(id) ON DELETE SET NULL, "
                       "category TEXT NOT NULL CHECK(category IN "
                       "('personality','emotion','relationship','preference','affinity')), "
                       "content TEXT NOT NULL, "
                       "importance REAL DEFAULT 0.5, "
                       "confidence REAL NOT NULL DEFAULT 0.5, "
                       "created_at TEXT DEFAULT (datetime('now')), "
                       "last_accessed TEXT DEFAULT (datetime('now')), "
                       "about_agent_id TEXT, "
                       "trigger_message_id TEXT REFERENCES messages(id) ON DELETE SET NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS session_templates ("
                       "id TEXT PRIMARY KEY, "
                       "name TEXT NOT NULL, "
                       "description TEXT DEFAULT '', "
                       "agent_configs TEXT DEFAULT '[]', "
                       "settings_overrides TEXT DEFAULT '{}', "
                       "is_builtin INTEGER DEFAULT 0, "
                       "created_at TEXT DEFAULT (datetime('now')))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS debates ("
                       "id TEXT PRIMARY KEY, "
                       "session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE, "
                       "topic TEXT NOT NULL, "
                       "status TEXT NOT NULL CHECK(status IN ('active','concluded','cancelled')), "
                       "rounds_completed INTEGER DEFAULT 0, "
                       "max_rounds INTEGER DEFAULT 3, "
                       "judge_agent_id TEXT REFERENCES agents(id), "
                       "conclusion TEXT, "
                       "created_at TEXT DEFAULT (datetime('now')))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS process_logs ("
                       "id TEXT PRIMARY KEY, "
                       "session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE, "
                       "agent_id TEXT NOT NULL REFERENCES agents(id), "
                       "message_id TEXT REFERENCES messages(id) ON DELETE SET NULL, "
                       "command TEXT NOT NULL, "
                       "args TEXT DEFAULT '[]', "
                       "status TEXT NOT NULL CHECK(status IN ('running','completed','failed','cancelled')), "
                       "stdout_preview TEXT, "
                       "stderr_preview TEXT, "
                       "start_time TEXT DEFAULT (datetime('now')), "
                       "end_time TEXT, "
                       "exit_code INTEGER, "
                       "token_estimate INTEGER, "
                       "execution_ms INTEGER, "
                       "role TEXT DEFAULT 'agent', "
                       "referenced_memory_ids TEXT DEFAULT '[]')"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS message_attachments ("
                       "id TEXT PRIMARY KEY, "
                       "message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE, "
                       "file_name TEXT NOT NULL, "
                       "file_path TEXT NOT NULL, "
                       "mime_type TEXT, "
                       "file_size INTEGER, "
                       "created_at TEXT DEFAULT (datetime('now')))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS session_settings ("
                       "session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE, "
                       "key TEXT NOT NULL, "
                       "value TEXT NOT NULL, "
                       "PRIMARY KEY (session_id, key))"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_messages_session ON messages(session_id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_messages_created ON messages(session_id, created_at)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_reactions_message ON reactions(message_id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_reactions_agent ON reactions(message_id, agent_id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_memories_agent ON agent_memories(agent_id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_process_logs_session ON process_logs(session_id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_process_logs_agent ON process_logs(agent_id)"),
        // The process monitor reads a session's newest runs in start order; with this index it
        // does not sort or walk the rows' large output texts. Its counts use the session's index
        // and the running one below.
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_process_logs_session_start "
                       "ON process_logs(session_id, start_time, status)"),
        // Deleting a message sets these columns to NULL; without the indexes each deleted message
        // scans both tables, which makes deleting a long session take seconds.
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_process_logs_message ON process_logs(message_id)"),
        QStringLiteral(
            "CREATE INDEX IF NOT EXISTS idx_memories_trigger_message ON agent_memories(trigger_message_id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_session_agents_agent ON session_agents(agent_id)"),
        QStringLiteral(
            "CREATE INDEX IF NOT EXISTS idx_attachments_message ON message_attachments(message_id)"),
        // The session list's unread counts read only this index (the agents' messages alone),
        // never the message rows.
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_messages_unread ON messages(session_id, role, created_at) "
                       "WHERE role IN ('agent','autonomous')"),
        // Each start marks the runs an earlier process left running; this finds them without
        // reading every log.
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_process_logs_running ON process_logs(status) "
                       "WHERE status = 'running'"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version ("
                       "version INTEGER PRIMARY KEY, "
                       "applied TEXT DEFAULT (datetime('now')))"),
        QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS messages_fts USING fts5("
                       "content, session_id UNINDEXED, role UNINDEXED, "
                       "content_rowid='rowid', tokenize='unicode61')"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS messages_fts_insert AFTER INSERT ON messages BEGIN "
                       "INSERT INTO messages_fts(rowid, content, session_id, role) "
                       "VALUES (NEW.rowid, NEW.content, NEW.session_id, NEW.role); END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS messages_fts_delete AFTER DELETE ON messages BEGIN "
                       "DELETE FROM messages_fts WHERE rowid = OLD.rowid; END"),
    };
    return list;
}

// Checks by name only, so an object that exists under the expected name but with other columns
// still counts as present.
bool isComplete(SQLiteDatabase &db)
{
    // The name after "IF NOT EXISTS" in every statement.
    static const QStringList expected = [] {
        // Built on the first call from the statements. The pattern takes the first word after IF
        // NOT EXISTS, which serves tables, the virtual table, indexes and triggers alike; for
        // example, it yields idx_messages_unread from its CREATE INDEX.
        QStringList names;
        static const QRegularExpression name(QStringLiteral("IF NOT EXISTS (\\w+)"));
        for (const QString &sql : statements())
            names.append(name.match(sql).captured(1));
        return names;
    }();
    // sqlite_master lists tables, indexes and triggers together, so one query gives every name to
    // test. Names in the file that no statement creates are ignored.
    QSet<QString> present;
    for (const SQLiteRow &row : db.query(QStringLiteral("SELECT name FROM sqlite_master")))
        present.insert(row.value(QStringLiteral("name")).asText().value_or(QString()));
    // True only when every expected name is present. If idx_process_logs_running alone has been
    // dropped, the result is false.
    return std::all_of(expected.cbegin(), expected.cend(),
        [&present](const QString &name) { return present.contains(name); });
}

// Adds only what the file lacks, since each statement is IF NOT EXISTS, so running this over a
// partly built file fills in the missing objects and leaves the rest as they are.
void createTables(SQLiteDatabase &db)
{
    // One transaction: a first start writes the schema in one sync instead of one per statement.
    db.transaction([&db] {
        // Statements run in list order, so each index finds its table already created and each
        // trigger follows messages_fts.
        for (const QString &sql : statements())
            db.execute(sql);
    });
}

void migrate(SQLiteDatabase &db)
{
    try {
        // MAX over an empty schema_version still yields one row, with v NULL. asInteger then has
        // no value, and the code goes on to write version 1. A stored 1 returns here without
        // writing anything.
        const auto row = db.queryFirst(QStringLiteral("SELECT MAX(version) as v FROM schema_version"));
        if (row) {
            const auto v = row->value(QStringLiteral("v")).asInteger();
            // A version below 1, for example a row holding 0, also falls through, and version 1 is
            // then added next to it.
            if (v && *v >= 1)
                return;
        }
    } catch (const DatabaseError &error) {
        // Treated like a missing version: it is written below.
        qCDebug(lcDatabaseSchema, "Schema version unreadable, writing it: %s", qUtf8Printable(error.description()));
    }
    // INSERT OR REPLACE means a row for version 1 that already exists, but could not be read
    // above, is replaced with a fresh applied time rather than failing on the primary key.
    try {
        db.execute(
            QStringLiteral(
                "INSERT OR REPLACE INTO schema_version (version, applied) VALUES (?, datetime('now'))"),
            {SQLiteValue::integer(1)});
    } catch (const DatabaseError &error) {
        // The tables are there; the next start tries to record the version again.
        qCWarning(lcDatabaseSchema, "Failed to record the schema version: %s", qUtf8Printable(error.description()));
    }
}

void seedDefaultSettings(SQLiteDatabase &db)
{
    // Reads every stored key once, so the defaults are compared in memory instead of by one query
    // per key.
    QSet<QString> stored;
    for (const SQLiteRow &row : db.query(QStringLiteral("SELECT key FROM settings")))
        stored.insert(row.value(QStringLiteral("key")).asText().value_or(QString()));
    QList<std::pair<QString, QString>> missing;
    // A stored key keeps its value whatever it holds; only keys absent from settings are queued.
    // With three defaults of which one is stored, two inserts run.
    for (const auto &[key, value] : DefaultSettings::pairs()) {
        if (!stored.contains(key))
            missing.append({key, value});
    }
    // When nothing is missing, no transaction is opened, so a start over an already seeded file
    // writes nothing.
    if (missing.isEmpty())
        return;
    // All inserts share one transaction. INSERT OR IGNORE keeps a key that is present by the time
    // its insert runs, and a key repeated in the defaults is stored once, with its first value.
    db.transaction([&db, &missing] {
        // std::as_const keeps the range loop from detaching the captured list.
        for (const auto &[key, value] : std::as_const(missing))
            db.execute(QStringLiteral("INSERT OR IGNORE INTO settings (key, value) VALUES (?, ?)"),
                {SQLiteValue::text(key), SQLiteValue::text(value)});
    });
}

} // namespace DatabaseSchema
