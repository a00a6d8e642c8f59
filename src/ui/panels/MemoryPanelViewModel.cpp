/*
 * Reads and deletes the memories of the current session's members through DatabaseManager's memory
 * store, synchronously on the calling thread. setSession stores the session and loads. Each
 * deletion method ends with loadMemories, so the list shown reflects what storage still holds.
 * loadMemories wraps its work in the isRefreshing flag and emits memoriesByAgentChanged only when
 * the new list differs from the old one.
 */
#include "ui/panels/MemoryPanelViewModel.h"

#include "common/Error.h"
#include "common/Logging.h"
#include "storage/DatabaseManager.h"

COLLOQUIN_DECLARE_LOG(lcMemoryPanelVM)
COLLOQUIN_LOG(lcMemoryPanelVM, "MemoryPanelVM")

MemoryPanelViewModel::MemoryPanelViewModel(DatabaseManager &storage, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
{
}

// Loads even when the same session is set again, which is how the view's refresh re-reads storage.
void MemoryPanelViewModel::setSession(const std::optional<Session> &session)
{
    m_session = session;
    loadMemories();
}

// Sums the list sizes. Each list holds at most kMaxMemoriesPerAgent, so lists of 80, 12 and 5 give
// 97.
int MemoryPanelViewModel::totalCount() const
{
    int total = 0;
    for (const AgentMemories &pair : m_memoriesByAgent)
        total += int(pair.memories.size());
    return total;
}

void MemoryPanelViewModel::setRefreshing(bool refreshing)
{
    // Emits only on a real change, so repeated calls with the same value are quiet.
    if (refreshing == m_isRefreshing)
        return;
    m_isRefreshing = refreshing;
    Q_EMIT isRefreshingChanged();
}

void MemoryPanelViewModel::loadMemories()
{
    // The load is synchronous, so listeners see true and then false within this one call.
    setRefreshing(true);
    QList<AgentMemories> result;
    // With no session there are no agents, and the result stays empty.
    const QList<Agent> agents = m_session ? m_session->agents : QList<Agent>();
    for (const Agent &agent : agents) {
        try {
            QList<AgentMemory> memories = m_storage.memories().fetchTop(agent.id, kMaxMemoriesPerAgent);
            // Agents with no memories are not appended, so every listed pair holds at least one
            // memory.
            if (!memories.isEmpty())
                result.append({agent, std::move(memories)});
        } catch (const Error &error) {
            // Left out; the other members still show.
            qCWarning(lcMemoryPanelVM, "Failed to load the memories of %s: %s", qUtf8Printable(agent.name),
                qUtf8Printable(error.description()));
        }
    }
    // The comparison uses the defaulted operator== of AgentMemories. An identical re-read emits
    // nothing, so the view does not rebuild.
    if (result != m_memoriesByAgent) {
        m_memoriesByAgent = std::move(result);
        Q_EMIT memoriesByAgentChanged();
    }
    setRefreshing(false);
}

void MemoryPanelViewModel::deleteMemory(const AgentMemory &memory)
{
    try {
        m_storage.memories().remove(memory.id);
    } catch (const Error &error) {
        // The reload below shows the memory again.
        qCWarning(lcMemoryPanelVM, "Failed to delete memory: %s", qUtf8Printable(error.description()));
    }
    // The reload runs whether or not the removal succeeded.
    loadMemories();
}

void MemoryPanelViewModel::deleteAllMemories(const QString &agentId)
{
    try {
        m_storage.memories().deleteAll(agentId);
    } catch (const Error &error) {
        // The reload below shows what is still stored.
        qCWarning(lcMemoryPanelVM, "Failed to delete memories: %s", qUtf8Printable(error.description()));
    }
    loadMemories();
}

void MemoryPanelViewModel::deleteAllListedMemories()
{
    // Works on a snapshot of the listed agents, so members with no listed memories, or whose read
    // failed, are not touched.
    const QList<AgentMemories> listed = m_memoriesByAgent;
    for (const AgentMemories &pair : listed) {
        try {
            m_storage.memories().deleteAll(pair.agent.id);
        } catch (const Error &error) {
            // The others are still deleted; the reload below shows what is still stored.
            qCWarning(lcMemoryPanelVM, "Failed to delete the memories of %s: %s", qUtf8Printable(pair.agent.name),
                qUtf8Printable(error.description()));
        }
    }
    loadMemories();
}

std::optional<QString> MemoryPanelViewModel::aboutName(const AgentMemory &memory) const
{
    // No about-agent id marks a general memory, which gets no about line.
    if (!memory.aboutAgentId)
        return std::nullopt;
    // The literal id "user" maps to the session's user name, or to the translated default when
    // there is no session or the name is empty.
    if (*memory.aboutAgentId == QLatin1String("user")) {
        const QString userName = m_session ? m_session->userName : QString();
        return userName.isEmpty() ? tr("ユーザー") : userName;
    }
    // A linear search of the members; an id that matches no member gives nothing.
    if (m_session) {
        for (const Agent &agent : m_session->agents) {
            if (agent.id == *memory.aboutAgentId)
                return agent.name;
        }
    }
    return std::nullopt;
}

// A category value not handled here gives an empty label.
QString MemoryPanelViewModel::categoryLabel(MemoryCategory category)
{
    switch (category.value()) {
    case MemoryCategory::Personality:
        return tr("性格");
    case MemoryCategory::Emotion:
        return tr("感情");
    case MemoryCategory::Relationship:
        return tr("関係");
    case MemoryCategory::Preference:
        return tr("好み");
    case MemoryCategory::Affinity:
        return tr("相性");
    }
    return {};
}
