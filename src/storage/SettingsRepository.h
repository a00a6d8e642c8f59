#pragma once

#include "storage/Repository.h"

#include <QHash>

// Global settings: one text value per key in the `settings` table.
class SettingsRepository : public Repository
{
public:
    using Repository::Repository;

    std::optional<QString> get(const QString &key) const;
    void set(const QString &key, const QString &value);
    QHash<QString, QString> getAll() const;
};
