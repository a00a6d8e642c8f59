#pragma once

#include "model/MemoryCategory.h"

#include <QString>

#include <optional>

// One long-term fact an agent keeps. Timestamps are UTC text in either stored form: ISO-8601
// ("2026-03-01T09:30:00Z", written at creation) or SQLite's "2026-03-01 09:30:00" (written by
// every update); TimeFormat::parse reads both.
struct AgentMemory
{
    QString id;
    QString agentId; // the agent that holds the memory
    std::optional<QString> sessionId; // where it was learnt; cleared when the session is deleted
    MemoryCategory category = MemoryCategory::Preference;
    QString content; // at most 200 characters when written by extraction
    double importance = 0.5; // 0 to 1
    double confidence = 0.5; // kept within 0.05 to 0.95 by every update
    QString createdAt;
    QString lastAccessed; // refreshed whenever the memory is used or updated
    // The subject: "user" for the user, an agent id for a member, absent for a general memory.
    std::optional<QString> aboutAgentId;
    std::optional<QString> triggerMessageId; // the message of the turn that produced it

    bool operator==(const AgentMemory &) const = default;
};
