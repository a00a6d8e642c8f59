#pragma once

#include "storage/AgentRepository.h"
#include "storage/AttachmentRepository.h"
#include "storage/ConnectorRepository.h"
#include "storage/DebateRepository.h"
#include "storage/MemoryRepository.h"
#include "storage/MessageRepository.h"
#include "storage/ProcessLogRepository.h"
#include "storage/ReactionRepository.h"
#include "storage/SessionRepository.h"
#include "storage/SessionSettingsRepository.h"
#include "storage/SettingsRepository.h"
#include "storage/TemplateRepository.h"

#include <functional>
#include <memory>
#include <optional>

// The composition root of storage: the one connection and the twelve repositories over it.
class DatabaseManager
{
public:
    // Why the manager runs on an in-memory database: the on-disk path and the error.
    struct Fallback
    {
        QString path;
        QString error;
    };

    // The process-wide instance, opened on first use. Falls back to an in-memory database
    // when the on-disk one cannot be set up; `fallback()` then says why.
    static DatabaseManager &shared();

    // Opens, creates and repairs the database file at `path`, after a read-only check of its
    // pages. Throws DatabaseError, also for a damaged file (which is left untouched).
    static std::unique_ptr<DatabaseManager> openOnDisk(const QString &path);
    // An in-memory database with the schema and defaults. Aborts if even that cannot open.
    static std::unique_ptr<DatabaseManager> openInMemory();
    // The on-disk database at `path`, or an in-memory one with the fallback recorded.
    static std::unique_ptr<DatabaseManager> openWithFallback(const QString &path);

    SQLiteDatabase &db() const { return *m_db; }
    const ConnectorRepository &connectors() const { return m_connectors; }
    const AgentRepository &agents() const { return m_agents; }
    const SessionRepository &sessions() const { return m_sessions; }
    const MessageRepository &messages() const { return m_messages; }
    const ReactionRepository &reactions() const { return m_reactions; }
    const SettingsRepository &settings() const { return m_settings; }
    const MemoryRepository &memories() const { return m_memories; }
    const DebateRepository &debates() const { return m_debates; }
    const ProcessLogRepository &processLogs() const { return m_processLogs; }
    const TemplateRepository &templates() const { return m_templates; }
    const AttachmentRepository &attachments() const { return m_attachments; }
    const SessionSettingsRepository &sessionSettings() const { return m_sessionSettings; }
    // Writing goes through a storage handle that is not const.
    ConnectorRepository &connectors() { return m_connectors; }
    AgentRepository &agents() { return m_agents; }
    SessionRepository &sessions() { return m_sessions; }
    MessageRepository &messages() { return m_messages; }
    ReactionRepository &reactions() { return m_reactions; }
    SettingsRepository &settings() { return m_settings; }
    MemoryRepository &memories() { return m_memories; }
    DebateRepository &debates() { return m_debates; }
    ProcessLogRepository &processLogs() { return m_processLogs; }
    TemplateRepository &templates() { return m_templates; }
    AttachmentRepository &attachments() { return m_attachments; }
    SessionSettingsRepository &sessionSettings() { return m_sessionSettings; }

    // Hands the service that removes deleted sessions' workspace folders to the session
    // repository. Called once at start-up, before storage is used from other threads.
    void setSessionWorkspaceRemover(std::shared_ptr<SessionWorkspaceRemover> remover);

    // Called once (from the thread whose statement found it, with the connection locked: it
    // must not use storage) when SQLite reports the file damaged after it was opened. The
    // damage is logged either way, and nothing more is written to the file (see
    // SQLiteDatabase::isDamaged). A handler set after the damage was found is not called.
    void setDamageHandler(std::function<void(const QString &message)> handler);
    bool isDamaged() const { return m_db->isDamaged(); }
    // The database file's path (":memory:" for an in-memory database).
    const QString &filePath() const { return m_db->path(); }
    // Frees the pages the connection caches (when the application is idle after a large read).
    void releaseMemory() const { m_db->releaseMemory(); }

    bool isInMemory() const { return m_fallback.has_value() || m_db->path() == QLatin1String(":memory:"); }
    const std::optional<Fallback> &fallback() const { return m_fallback; }

private:
    explicit DatabaseManager(std::shared_ptr<SQLiteDatabase> db);

    std::shared_ptr<SQLiteDatabase> m_db;
    ConnectorRepository m_connectors;
    AgentRepository m_agents;
    SessionRepository m_sessions;
    MessageRepository m_messages;
    ReactionRepository m_reactions;
    SettingsRepository m_settings;
    MemoryRepository m_memories;
    DebateRepository m_debates;
    ProcessLogRepository m_processLogs;
    TemplateRepository m_templates;
    AttachmentRepository m_attachments;
    SessionSettingsRepository m_sessionSettings;
    std::optional<Fallback> m_fallback;
};
