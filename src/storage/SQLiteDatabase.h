#pragma once

#include "storage/DatabaseError.h"
#include "storage/SQLiteTable.h"
#include "storage/SQLiteValue.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// The program's only door to SQLite: one connection, safe to use from any thread.
// Each statement runs under the connection's lock; `transaction` holds that lock from
// "BEGIN TRANSACTION" to "COMMIT" or "ROLLBACK", so no other thread's statement can run
// inside an open transaction.
class SQLiteDatabase
{
public:
    // Opens (creating when missing) the file at `path`; ":memory:" for an in-memory database.
    // Switches on WAL and foreign keys. Throws DatabaseError.
    explicit SQLiteDatabase(const QString &path);
    ~SQLiteDatabase();
    SQLiteDatabase(const SQLiteDatabase &) = delete;
    SQLiteDatabase &operator=(const SQLiteDatabase &) = delete;

    // Runs the first statement of `sql`, stepping once; returns sqlite3_changes().
    // A text that compiles to no statement is a no-op returning 0.
    qint64 execute(const QString &sql, const SQLiteParams &parameters = {});

    // Runs the first statement of `sql` and returns every row. A step error, also one after
    // rows were read, throws executeFailed.
    QList<SQLiteRow> query(const QString &sql, const SQLiteParams &parameters = {});

    std::optional<SQLiteRow> queryFirst(const QString &sql, const SQLiteParams &parameters = {});

    // Like `query`, with the rows in column order instead of keyed by name.
    SQLiteTable queryTable(const QString &sql, const SQLiteParams &parameters = {});

    // Runs `body` inside BEGIN TRANSACTION ... COMMIT. An exception from `body` or COMMIT rolls
    // back (the rollback's own error is dropped) and is rethrown. Nested calls on the same
    // thread become savepoints.
    void transaction(const std::function<void()> &body);

    // Frees the pages this connection caches; later statements read them from the file again.
    void releaseMemory();

    const QString &path() const { return m_path; }

    // Whether SQLite has reported the file damaged (SQLITE_CORRUPT or SQLITE_NOTADB) on any
    // statement. From then on nothing more is written to it: a statement that would write
    // throws executeFailed without running, and closing does not fold the write-ahead log into
    // the file, which stays as SQLite found it. Reads go on, for what can still be read.
    bool isDamaged() const { return m_damaged.load(); }
    // Called once, on the thread of the statement that found the damage and under the
    // connection's lock (so it must not run statements), with SQLite's message.
    void setDamageHandler(std::function<void(const QString &message)> handler);

    // A read-only look at the file at `path` before it is opened for use: SQLite's quick check
    // of every page (no index-to-table comparison). Throws openFailed with the finding when the
    // file is damaged; a file that is missing, empty or cannot be looked at is left to the
    // real open. Never writes to the file. A check that sees `stop` set ends early and returns
    // false (no verdict); otherwise true.
    static bool checkIntegrity(const QString &path, const std::atomic<bool> *stop = nullptr);

    // The text of a write refused on a damaged file.
    static constexpr char kDamagedText[] = "the database file is damaged; nothing more is written to it";

private:
    struct Statement;
    Statement prepare(const QString &sql, const SQLiteParams &parameters);
    [[noreturn]] void fail(DatabaseError::Kind kind);
    // Refuses `statement` when the file is damaged and it would write.
    void guardWrite(sqlite3_stmt *statement) const;

    sqlite3 *m_db = nullptr;
    QString m_path;
    std::recursive_mutex m_mutex;
    int m_transactionDepth = 0; // guarded by m_mutex
    std::atomic<bool> m_damaged = false;
    std::function<void(const QString &)> m_damageHandler;
};
