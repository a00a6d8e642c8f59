#pragma once

#include "storage/SQLiteDatabase.h"

#include <memory>

// Base of every repository: a small value holding the shared connection. Repositories run one
// statement per operation, throw DatabaseError and never log.
class Repository
{
public:
    explicit Repository(std::shared_ptr<SQLiteDatabase> db)
        : m_db(std::move(db))
    {
    }
    SQLiteDatabase &db() const { return *m_db; }

private:
    std::shared_ptr<SQLiteDatabase> m_db;
};
