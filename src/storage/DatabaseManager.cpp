#include "storage/DatabaseManager.h"

#include "common/Logging.h"
#include "platform/AppPaths.h"
#include "platform/PrivateFile.h"
#include "platform/PrivateFolder.h"
#include "storage/DatabaseSchema.h"
#include "storage/IntegrityCheckAhead.h"

#include <QFileInfo>

COLLOQUIN_LOG(lcDatabaseManager, "DatabaseManager")

namespace {

// Runs left "running" by a quit or crash can never finish now.
void cancelInterruptedRuns(SQLiteDatabase &db)
{
    try {
        db.execute(QStringLiteral("UPDATE process_logs SET status = 'cancelled', end_time = datetime('now')\n"
                                  "WHERE status = 'running'"));
    } catch (const DatabaseError &error) {
        // They stay "running" in the process monitor and are not retried.
        qCWarning(lcDatabaseManager, "Failed to mark interrupted runs cancelled: %s",
            qUtf8Printable(error.description()));
    }
}

// The file holds every conversation and memory, and SQLite gives its -wal and -shm files the
// file's own mode: made private before SQLite opens it, or closed to others when an earlier
// version left it (or a journal beside it) readable. A file that stays open is reported, not
// refused: the folder it is in is private too.
void makeFilesPrivate(const QString &path)
{
    QString error;
    if (!PrivateFile::create(path, &error))
        qCWarning(lcDatabaseManager, "Cannot create %s as a private file: %s", qUtf8Printable(path),
            qUtf8Printable(error));
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString file = path + QLatin1String(suffix);
        if (!PrivateFile::tighten(file, &error))
            qCWarning(
                lcDatabaseManager, "Cannot make %s private: %s", qUtf8Printable(file), qUtf8Printable(error));
    }
}

} // namespace

DatabaseManager::DatabaseManager(std::shared_ptr<SQLiteDatabase> db)
    : m_db(db)
    , m_connectors(db)
    , m_agents(db)
    , m_sessions(db)
    , m_messages(db)
    , m_reactions(db)
    , m_settings(db)
    , m_memories(db)
    , m_debates(db)
    , m_processLogs(db)
    , m_templates(db)
    , m_attachments(db)
    , m_sessionSettings(db)
{
    setDamageHandler({});
}

std::unique_ptr<DatabaseManager> DatabaseManager::openOnDisk(const QString &path)
{
    // Before anything can write to it: a damaged file is never used, and stays as it is. The
    // check may have been started ahead, at the program's start.
    IntegrityCheckAhead::checkBeforeOpen(path);
    makeFilesPrivate(path);
    auto db = std::make_shared<SQLiteDatabase>(path);
    if (!DatabaseSchema::isComplete(*db))
        DatabaseSchema::createTables(*db);
    DatabaseSchema::migrate(*db);
    cancelInterruptedRuns(*db);
    // Local servers are reached on the IPv4 loopback address; "localhost" may resolve to ::1
    // where the server does not listen.
    try {
        db->execute(QStringLiteral(
            "UPDATE connectors SET api_base_url = REPLACE(api_base_url, '://localhost:', '://127.0.0.1:')\n"
            "WHERE api_base_url LIKE '%://localhost:%'"));
    } catch (const DatabaseError &error) {
        // Those connectors keep "localhost", which may resolve to an address the server ignores.
        qCWarning(lcDatabaseManager, "Failed to point local connectors at 127.0.0.1: %s",
            qUtf8Printable(error.description()));
    }
    std::unique_ptr<DatabaseManager> manager(new DatabaseManager(db));
    DatabaseSchema::seedDefaultSettings(*db);
    return manager;
}

std::unique_ptr<DatabaseManager> DatabaseManager::openInMemory()
{
    std::shared_ptr<SQLiteDatabase> db;
    try {
        db = std::make_shared<SQLiteDatabase>(QStringLiteral(":memory:"));
    } catch (const DatabaseError &e) {
        qFatal("Cannot open even an in-memory database: %s", qPrintable(e.description()));
    }
    try {
        DatabaseSchema::createTables(*db);
    } catch (const DatabaseError &error) {
        // The fallback goes on with what could be created; its readers report what is missing.
        qCCritical(lcDatabaseManager, "Failed to create the in-memory tables: %s",
            qUtf8Printable(error.description()));
    }
    DatabaseSchema::migrate(*db);
    cancelInterruptedRuns(*db);
    std::unique_ptr<DatabaseManager> manager(new DatabaseManager(db));
    try {
        DatabaseSchema::seedDefaultSettings(*db);
    } catch (const DatabaseError &error) {
        // Readers fall back to the built-in defaults themselves.
        qCWarning(lcDatabaseManager, "Failed to seed the in-memory settings: %s",
            qUtf8Printable(error.description()));
    }
    return manager;
}

std::unique_ptr<DatabaseManager> DatabaseManager::openWithFallback(const QString &path)
{
    QString error;
    try {
        // The folder is created here so that a folder that cannot be made is reported like a
        // file that cannot be opened. Only this user may enter it; one that exists but cannot
        // be closed to others (another user's) is used as it is.
        const QString folder = QFileInfo(path).absolutePath();
        QString why;
        if (!PrivateFolder::makePath(folder, QString(), &why)) {
            if (!QFileInfo(folder).isDir())
                throw DatabaseError(DatabaseError::Kind::OpenFailed,
                    QStringLiteral("cannot create the folder %1").arg(folder));
            qCWarning(lcDatabaseManager, "Cannot make the folder %s private: %s", qUtf8Printable(folder),
                qUtf8Printable(why));
        }
        return openOnDisk(path);
    } catch (const DatabaseError &e) {
        error = e.description();
    }
    qCCritical(lcDatabaseManager, "Failed to open on-disk database, falling back to in-memory: %s",
        qUtf8Printable(error));
    auto manager = openInMemory();
    manager->m_fallback = Fallback {path, error};
    return manager;
}

void DatabaseManager::setDamageHandler(std::function<void(const QString &message)> handler)
{
    // The damage is logged whoever listens.
    m_db->setDamageHandler([handler = std::move(handler), path = m_db->path()](const QString &message) {
        qCCritical(lcDatabaseManager, "The database file %s is damaged (%s); nothing more is written to it",
            qUtf8Printable(path), qUtf8Printable(message));
        if (handler)
            handler(message);
    });
}

void DatabaseManager::setSessionWorkspaceRemover(std::shared_ptr<SessionWorkspaceRemover> remover)
{
    m_sessions.setWorkspaceRemover(std::move(remover));
}

DatabaseManager &DatabaseManager::shared()
{
    // Function-local static: created once, thread-safe, lives until the process ends.
    static const std::unique_ptr<DatabaseManager> instance = openWithFallback(AppPaths::databaseFile());
    return *instance;
}
