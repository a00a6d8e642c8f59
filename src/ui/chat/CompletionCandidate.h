#pragma once

#include "model/Agent.h"

#include <QString>

#include <optional>

// One row of the composer's mention list: a member, the facilitator entry, or an entry of a
// listed folder.
struct CompletionCandidate
{
    enum class Kind { Agent, File };

    Kind kind = Kind::Agent;
    QString id; // Agent: the member's id or "__facilitator__"; File: the full path
    QString name; // what the row shows; for Agent also what the mention writes
    // Agent
    std::optional<::Agent> agent; // the member (for the facilitator entry: the first facilitator)
    bool isFacilitator = false; // only the facilitator entry
    // File
    QString path;
    bool isDirectory = false;
    QString source; // "workspace", or the listed folder with the home folder shown as "~"

    static CompletionCandidate facilitatorEntry(const ::Agent &facilitator);
    static CompletionCandidate member(const ::Agent &agent);
    static CompletionCandidate file(
        const QString &name, const QString &path, bool isDirectory, const QString &source);

    // Keys rows and drops duplicates: "agent-<id>" or "file-<id>".
    QString identity() const;

    bool operator==(const CompletionCandidate &) const = default;
};
