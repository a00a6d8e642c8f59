#pragma once

#include "model/Connector.h"
#include "storage/Repository.h"

#include <QList>

#include <optional>

// The `connectors` table: one row per command.
class ConnectorRepository : public Repository
{
public:
    // Decodes a `connectors` row. Never fails: a missing, NULL or non-text column takes its
    // default, and an enumeration text that names no case reads as absent (`cli` for the type).
    static Connector fromRow(const SQLiteRow &row);

    using Repository::Repository;

    std::optional<Connector> fetch(const QString &command) const;
    // Newest detection first (text order of `detected_at`).
    QList<Connector> fetchAll() const;
    // Inserts a new command with all columns; for an existing command replaces every column
    // except `command` and `custom_path`, so the user's chosen executable survives re-detection.
    void upsert(const Connector &connector);
    // Deletes the row of `command`, if there is one.
    void remove(const QString &command);
};
