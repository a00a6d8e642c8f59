#include "storage/DatabaseManager.h"

#include "common/Logging.h"
#include "platform/AppPaths.h"
#include "storage/DatabaseSchema.h"

#include <QDir>
#include <QFileInfo>

COLLOQUIN_LOG(lcDatabaseManager, "DatabaseManager")

namespace {

// Runs left "running" by a quit or crash can never finish now. Errors are dropped.
void cancelInterruptedRuns(SQLiteDatabase &db)
{
    try {
        db.execute(QStringLiteral("UPDATE process_logs SET status = 'cancelled', end_time = datetime('now')\n"
                                  "WHERE status = 'running'"));
    } catch (const DatabaseError &) {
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
}

std::unique_ptr<DatabaseManager> DatabaseManager::openOnDisk(const QString &path)
{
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
    } catch (const DatabaseError &) {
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
    } catch (const DatabaseError &) {
    }
    DatabaseSchema::migrate(*db);
    cancelInterruptedRuns(*db);
    std::unique_ptr<DatabaseManager> manager(new DatabaseManager(db));
    try {
        DatabaseSchema::seedDefaultSettings(*db);
    } catch (const DatabaseError &) {
    }
    return manager;
}

std::unique_ptr<DatabaseManager> DatabaseManager::openWithFallback(const QString &path)
{
    QString error;
    try {
        // The folder is created here so that a folder that cannot be made is reported like a
        // file that cannot be opened.
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder))
            throw DatabaseError(
                DatabaseError::Kind::OpenFailed, QStringLiteral("cannot create the folder %1").arg(folder));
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
