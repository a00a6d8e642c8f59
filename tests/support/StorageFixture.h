#pragma once

#include "model/Agent.h"
#include "model/Message.h"
#include "storage/DatabaseManager.h"
#include "support/TempAppEnvironment.h"

#include <memory>

// A real database file in a private data folder, with helpers that write the rows other parts
// of the program create with their own statements (sessions, members, attachments).
class StorageFixture
{
public:
    StorageFixture();

    DatabaseManager &manager() { return *m_manager; }
    SQLiteDatabase &db() { return m_manager->db(); }

    // A sessions row with the column defaults, as session creation writes it.
    void addSession(const QString &id, const QString &title = QStringLiteral("Session"));
    // Inserts an agent through the agent repository.
    Agent addAgent(const QString &id, const QString &name, const QString &createdAt);
    // A message with the given time; other fields take simple values.
    Message addMessage(const QString &id, const QString &sessionId, MessageRole role, const QString &content,
        const QString &createdAt = QStringLiteral("2026-01-01T10:00:00Z"),
        const std::optional<QString> &agentId = std::nullopt);
    void addAttachment(const QString &id, const QString &messageId, const QString &createdAt);
    // As on a full disk: the file may not grow by one page, so a write that needs a new page
    // (a long message) fails with "database or disk is full".
    void fillTheDisk();

private:
    TempAppEnvironment m_env;
    std::unique_ptr<DatabaseManager> m_manager;
};
