#pragma once

#include "connectors/Connector.h"
#include "storage/Repository.h"

#include <QList>

#include <optional>

// The `connectors` table: one row per command.
class ConnectorRepository : public Repository
{
public:
    using Repository::Repository;

    std::optional<Connector> fetch(const QString &command) const;
    // Newest detection first (text order of `detected_at`).
    QList<Connector> fetchAll() const;
    // Inserts a new command with all columns; for an existing command replaces every column
    // except `command` and `custom_path`, so the user's chosen executable survives re-detection.
    void upsert(const Connector &connector) const;
};
