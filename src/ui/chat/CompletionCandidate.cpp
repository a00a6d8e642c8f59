/*
 * Builds the three kinds of mention-list rows as plain values and derives the key that tells rows
 * apart. Each factory fills only the fields its kind uses, so Agent rows keep an empty path and
 * File rows hold no agent.
 */
#include "ui/chat/CompletionCandidate.h"

CompletionCandidate CompletionCandidate::facilitatorEntry(const ::Agent &facilitator)
{
    CompletionCandidate candidate;
    candidate.kind = Kind::Agent;
    // The fixed id keeps this entry's identity apart from the row member() builds for the same
    // agent, which uses the agent's own id.
    candidate.id = QStringLiteral("__facilitator__");
    candidate.name = QStringLiteral("ファシリテーター");
    candidate.agent = facilitator;
    candidate.isFacilitator = true;
    return candidate;
}

CompletionCandidate CompletionCandidate::member(const ::Agent &agent)
{
    CompletionCandidate candidate;
    candidate.kind = Kind::Agent;
    candidate.id = agent.id;
    candidate.name = agent.name;
    candidate.agent = agent;
    return candidate;
}

CompletionCandidate CompletionCandidate::file(
    const QString &name, const QString &path, bool isDirectory, const QString &source)
{
    CompletionCandidate candidate;
    candidate.kind = Kind::File;
    candidate.id = path;
    candidate.name = name;
    candidate.path = path;
    candidate.isDirectory = isDirectory;
    candidate.source = source;
    return candidate;
}

QString CompletionCandidate::identity() const
{
    // The prefix keeps an agent and a file with equal ids apart, e.g. id "x" gives "agent-x" or
    // "file-x".
    return (kind == Kind::Agent ? QStringLiteral("agent-") : QStringLiteral("file-")) + id;
}
