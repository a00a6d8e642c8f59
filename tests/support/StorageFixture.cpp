/*
 * Opens a database file in the data folder of a temporary environment and gives tests helpers that
 * seed rows. Sessions go in by direct SQL, while agents, messages and attachments go through the
 * manager's repositories. Each helper fills the fields a test does not pass with fixed values and
 * returns the built record where it makes one, so a test can compare against what was stored.
 * fillTheDisk caps the file at its current size so that later writes needing a new page fail.
 */
#include "support/StorageFixture.h"

// m_env is declared before m_manager, so it is constructed first; the temporary folder and XDG
// variables already exist when dataHome() names the database path.
StorageFixture::StorageFixture()
    : m_manager(DatabaseManager::openOnDisk(m_env.dataHome() + QStringLiteral("/test.db")))
{
}

void StorageFixture::addSession(const QString &id, const QString &title)
{
    // Only id and title are bound, so every other column takes its table default rather than a
    // repository's choice.
    db().execute(QStringLiteral("INSERT INTO sessions (id, title) VALUES (?, ?)"),
        {SQLiteValue::text(id), SQLiteValue::text(title)});
}

Agent StorageFixture::addAgent(const QString &id, const QString &name, const QString &createdAt)
{
    Agent agent;
    agent.id = id;
    agent.name = name;
    // The connector is always "claude"; tests needing another connector must insert the agent
    // themselves.
    agent.connector = QStringLiteral("claude");
    agent.createdAt = createdAt;
    m_manager->agents().insert(agent);
    return agent;
}

Message StorageFixture::addMessage(const QString &id, const QString &sessionId, MessageRole role,
    const QString &content, const QString &createdAt, const std::optional<QString> &agentId)
{
    Message message;
    message.id = id;
    message.sessionId = sessionId;
    message.role = role;
    message.agentId = agentId;
    message.content = content;
    message.createdAt = createdAt;
    m_manager->messages().insert(message);
    return message;
}

void StorageFixture::addAttachment(const QString &id, const QString &messageId, const QString &createdAt)
{
    MessageAttachment attachment;
    attachment.id = id;
    attachment.messageId = messageId;
    // Name and path come from the id, so "A1" gives "A1.png" at "/tmp/A1.png". No file is written
    // and the size is a constant 42.
    attachment.fileName = id + QStringLiteral(".png");
    attachment.filePath = QStringLiteral("/tmp/") + id + QStringLiteral(".png");
    attachment.mimeType = QStringLiteral("image/png");
    attachment.fileSize = 42;
    attachment.createdAt = createdAt;
    m_manager->attachments().insert(attachment);
}

void StorageFixture::fillTheDisk()
{
    // page_count is the file's current size in pages. Setting max_page_count to that same number
    // (say 5 and 5) lets writes reuse free pages but refuses any that must grow the file.
    const std::optional<SQLiteRow> pages = db().queryFirst(QStringLiteral("PRAGMA page_count"));
    db().query(
        QStringLiteral("PRAGMA max_page_count = %1").arg(Row::integer(*pages, QStringLiteral("page_count"))));
}
