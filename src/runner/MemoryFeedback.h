#pragma once

#include "memory/MemoryCandidate.h"
#include "model/Agent.h"
#include "model/AgentMemory.h"

#include <QList>
#include <QStringList>

class DatabaseManager;

// What a reply does to the agent's memories: the subjects of new memories, and the confidence of
// the memories its prompt used.
namespace MemoryFeedback {

// "User" and "ユーザー" name the user ("user"); any other subject the first member of that exact
// name, or nobody.
void resolveMemorySubjects(QList<MemoryCandidate> &candidates, const QList<Agent> &members);

// Every memory whose words come back in the reply (keyword similarity at least 0.15) gains
// confidence, or loses it when the reply says something is wrong. The few updates run in one
// transaction on the calling (GUI) thread; database failures are ignored. `logging` writes the
// candidate and update lines.
void updateMemoryConfidences(DatabaseManager &storage, const QList<AgentMemory> &memories,
    const QStringList &replyTexts, bool logging);

} // namespace MemoryFeedback
