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

    // Opens, creates and repairs the database file at `path`. Throws DatabaseError.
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

    // Hands the service that removes deleted sessions' workspace folders to the session
    // repository. Called once at start-up, before storage is used from other threads.
    void setSessionWorkspaceRemover(std::shared_ptr<SessionWorkspaceRemover> remover);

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
