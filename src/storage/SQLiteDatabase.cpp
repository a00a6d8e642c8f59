/*
 * Wraps one sqlite3 connection. Each public entry point takes the recursive mutex and prepares
 * through prepare. It then checks guardWrite, steps the statement and turns any SQLite error into
 * a thrown DatabaseError through fail. Statement owns each prepared handle, so a throw at any
 * point still finalizes it. The mutex is recursive because transaction calls execute while holding
 * it, and its body calls execute, query or transaction again on the same thread. Damage is sticky:
 * once fail sets m_damaged, guardWrite refuses every statement SQLite does not report as
 * read-only.
 */
#include "storage/SQLiteDatabase.h"

#include "common/Logging.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QStringList>

#include <cstring>
#include <sqlite3.h>

COLLOQUIN_DECLARE_LOG(lcSQLiteDatabase)
COLLOQUIN_LOG(lcSQLiteDatabase, "SQLiteDatabase")

// An owned prepared statement; finalized on every path. `handle` is null when the SQL text
// held no statement.
struct SQLiteDatabase::Statement
{
    sqlite3_stmt *handle = nullptr;
    Statement() = default;
    // A move leaves the source null, so only one destructor finalizes the handle; finalizing null
    // does nothing in SQLite.
    Statement(Statement &&other) noexcept
        : handle(std::exchange(other.handle, nullptr))
    {
    }
    Statement &operator=(Statement &&) = delete;
    ~Statement() { sqlite3_finalize(handle); }
};

SQLiteDatabase::SQLiteDatabase(const QString &path)
    : m_path(path)
{
    sqlite3 *handle = nullptr;
    // FULLMUTEX also makes SQLite serialize the connection itself. sqlite3_open_v2 can return a
    // handle even when it fails; that handle carries the error message and must still be closed.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &handle,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK || handle == nullptr) {
        const QString message
            = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QStringLiteral("Unknown error");
        sqlite3_close(handle);
        throw DatabaseError(DatabaseError::Kind::OpenFailed, message);
    }
    m_db = handle;
    try {
        execute(QStringLiteral("PRAGMA journal_mode = WAL"));
        execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    } catch (...) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

void SQLiteDatabase::releaseMemory()
{
    std::lock_guard lock(m_mutex);
    sqlite3_db_release_memory(m_db);
}

SQLiteDatabase::~SQLiteDatabase()
{
    sqlite3_close(m_db);
}

void SQLiteDatabase::setDamageHandler(std::function<void(const QString &)> handler)
{
    // Under the connection's lock: the handler is called from a failing statement, which holds it.
    std::lock_guard lock(m_mutex);
    m_damageHandler = std::move(handler);
}

void SQLiteDatabase::fail(DatabaseError::Kind kind)
{
    const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
    // The low byte of an extended result code is its primary code, so every corrupt or
    // not-a-database variant meets the same test.
    const int primary = sqlite3_errcode(m_db) & 0xff;
    // exchange makes the first damaging error the only one that turns off the close-time
    // checkpoint and calls the handler; later errors only throw.
    if ((primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) && !m_damaged.exchange(true)) {
        // Closing would otherwise copy the write-ahead log into the damaged file.
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        if (m_damageHandler)
            m_damageHandler(message);
    }
    throw DatabaseError(kind, message);
}

void SQLiteDatabase::guardWrite(sqlite3_stmt *statement) const
{
    // A statement that only reads passes even on a damaged file, and a null statement has nothing
    // to refuse.
    if (m_damaged.load() && statement && !sqlite3_stmt_readonly(statement))
        throw DatabaseError(DatabaseError::Kind::ExecuteFailed, QString::fromLatin1(kDamagedText));
}

bool SQLiteDatabase::checkIntegrity(const QString &path, const std::atomic<bool> *stop)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() == 0)
        return true;
    sqlite3 *handle = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr);
    const auto close = qScopeGuard([&handle] { sqlite3_close(handle); });
    if (rc != SQLITE_OK || handle == nullptr)
        return true;
    if (stop) {
        // Asked every hundred virtual machine steps: a non-zero answer interrupts the check.
        sqlite3_progress_handler(
            handle, 100, [](void *flag) { return int(static_cast<const std::atomic<bool> *>(flag)->load()); },
            const_cast<std::atomic<bool> *>(stop));
    }
    sqlite3_stmt *statement = nullptr;
    QStringList findings;
    int stepped = SQLITE_OK;
    // quick_check(1) stops after the first problem, so findings holds at most one line, or the
    // single word ok for a sound file.
    if (sqlite3_prepare_v2(handle, "PRAGMA quick_check(1)", -1, &statement, nullptr) == SQLITE_OK) {
        while ((stepped = sqlite3_step(statement)) == SQLITE_ROW) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
            findings.append(QString::fromUtf8(text ? text : ""));
        }
    } else {
        stepped = sqlite3_errcode(handle);
    }
    sqlite3_finalize(statement);
    const int primary = stepped & 0xff;
    // An interrupt raised by the progress handler means the check gave no verdict; it does not
    // mean damage.
    if (primary == SQLITE_INTERRUPT)
        return false;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
        throw DatabaseError(DatabaseError::Kind::OpenFailed, QString::fromUtf8(sqlite3_errmsg(handle)));
    // A check that finished with a finding other than ok reports it: findings ["x"] gives a
    // message ending in "(x)". A step error of any other kind passes.
    if (primary == SQLITE_DONE && !findings.isEmpty() && findings != QStringList {QStringLiteral("ok")})
        throw DatabaseError(DatabaseError::Kind::OpenFailed,
            QStringLiteral("database disk image is malformed (") + findings.join(QStringLiteral("; "))
                + QLatin1Char(')'));
    return true;
}

SQLiteDatabase::Statement SQLiteDatabase::prepare(const QString &sql, const SQLiteParams &parameters)
{
    Statement statement;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, utf8.constData(), -1, &statement.handle, nullptr) != SQLITE_OK)
        fail(DatabaseError::Kind::PrepareFailed);
    if (statement.handle == nullptr) {
        // Only white space or comments. Binding anything to it is a range error.
        if (!parameters.isEmpty())
            throw DatabaseError(DatabaseError::Kind::BindFailed, QStringLiteral("column index out of range"));
        return statement;
    }
    // SQLite numbers parameters from 1. More values than placeholders make a bind return an error,
    // which fail reports as BindFailed; with fewer values, the remaining placeholders stay NULL.
    int index = 1;
    for (const SQLiteValue &value : parameters) {
        int rc = SQLITE_OK;
        switch (value.kind()) {
        case SQLiteValue::Kind::Integer:
            rc = sqlite3_bind_int64(statement.handle, index, *value.asInteger());
            break;
        case SQLiteValue::Kind::Real:
            rc = sqlite3_bind_double(statement.handle, index, *value.asReal());
            break;
        case SQLiteValue::Kind::Text: {
            // Length -1: the text ends at its first NUL, as SQLite's C string contract has it.
            const QByteArray text = value.asText()->toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because text is
            // destroyed at the end of this case.
            rc = sqlite3_bind_text(statement.handle, index, text.constData(), -1, SQLITE_TRANSIENT);
            break;
        }
        case SQLiteValue::Kind::Null:
            rc = sqlite3_bind_null(statement.handle, index);
            break;
        }
        if (rc != SQLITE_OK)
            fail(DatabaseError::Kind::BindFailed);
        ++index;
    }
    return statement;
}

qint64 SQLiteDatabase::execute(const QString &sql, const SQLiteParams &parameters)
{
    std::lock_guard lock(m_mutex);
    Statement statement = prepare(sql, parameters);
    if (statement.handle == nullptr)
        return 0;
    guardWrite(statement.handle);
    const int rc = sqlite3_step(statement.handle);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail(DatabaseError::Kind::ExecuteFailed);
    // The count is for the most recent INSERT, UPDATE or DELETE on this connection; callers
    // compare it with zero to learn whether a guarded UPDATE matched.
    return sqlite3_changes64(m_db);
}

namespace {

// BLOB columns read as null; text ends at its first NUL, as SQLite's C string contract has it.
SQLiteValue columnValue(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return SQLiteValue::integer(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return SQLiteValue::real(sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        return SQLiteValue::text(QString::fromUtf8(text, text ? qsizetype(std::strlen(text)) : 0));
    }
    default: // NULL and BLOB
        return {};
    }
}

} // namespace

QList<SQLiteRow> SQLiteDatabase::query(const QString &sql, const SQLiteParams &parameters)
{
    const SQLiteTable table = queryTable(sql, parameters);
    QList<SQLiteRow> rows;
    rows.reserve(table.rowCount());
    for (qsizetype r = 0; r < table.rowCount(); ++r)
        rows.append(table.row(r)); // a later column of the same name wins
    return rows;
}

SQLiteTable SQLiteDatabase::queryTable(const QString &sql, const SQLiteParams &parameters)
{
    std::lock_guard lock(m_mutex);
    Statement statement = prepare(sql, parameters);
    SQLiteTable table;
    if (statement.handle == nullptr)
        return table;
    // Queries face the write guard too, because a statement such as INSERT ... RETURNING both
    // yields rows and writes.
    guardWrite(statement.handle);
    const int columns = sqlite3_column_count(statement.handle);
    for (int c = 0; c < columns; ++c)
        table.columns.append(QString::fromUtf8(sqlite3_column_name(statement.handle, c)));

    int rc;
    // Values are stored row after row: with 3 columns, row 2's values sit at indexes 6 to 8.
    while ((rc = sqlite3_step(statement.handle)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c)
            table.values.append(columnValue(statement.handle, c));
    }
    if (rc != SQLITE_DONE)
        fail(DatabaseError::Kind::ExecuteFailed);
    return table;
}

std::optional<SQLiteRow> SQLiteDatabase::queryFirst(const QString &sql, const SQLiteParams &parameters)
{
    // Only the first row is keyed by name; the others are read and dropped.
    const SQLiteTable table = queryTable(sql, parameters);
    if (table.rowCount() == 0)
        return std::nullopt;
    return table.row(0);
}

void SQLiteDatabase::transaction(const std::function<void()> &body)
{
    std::lock_guard lock(m_mutex);
    // A transaction opened inside another one (same thread, lock held) becomes a savepoint,
    // so composed operations stay atomic as a whole.
    const int depth = m_transactionDepth;
    // Each nesting level has its own savepoint name: depth 0 begins the transaction, depth 1 opens
    // colloquin_sp1 and depth 2 opens colloquin_sp2.
    const QString savepoint = QStringLiteral("colloquin_sp%1").arg(depth);
    execute(depth > 0 ? QStringLiteral("SAVEPOINT ") + savepoint : QStringLiteral("BEGIN TRANSACTION"));
    m_transactionDepth = depth + 1;
    try {
        body();
        // The depth is restored before COMMIT or RELEASE, so if that statement throws, the catch
        // below sees the same depth and rolls back the right level.
        m_transactionDepth = depth;
        execute(depth > 0 ? QStringLiteral("RELEASE ") + savepoint : QStringLiteral("COMMIT"));
    } catch (...) {
        m_transactionDepth = depth;
        try {
            if (depth > 0) {
                // ROLLBACK TO undoes the savepoint's changes but leaves it open; RELEASE then
                // removes it, so the outer transaction carries on.
                execute(QStringLiteral("ROLLBACK TO ") + savepoint);
                execute(QStringLiteral("RELEASE ") + savepoint);
            } else {
                execute(QStringLiteral("ROLLBACK"));
            }
        } catch (const DatabaseError &rollbackError) {
            // The transaction's own error is the one worth reporting; it is rethrown below.
            qCDebug(lcSQLiteDatabase, "Rollback failed: %s", qUtf8Printable(rollbackError.description()));
        }
        throw;
    }
}
