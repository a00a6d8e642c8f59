#pragma once

#include "storage/SQLiteDatabase.h"

#include <functional>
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
    // Runs `body` (this and other repositories' operations on the same connection) as one
    // transaction: committed when it returns, rolled back when it throws.
    void transaction(const std::function<void()> &body) const { m_db->transaction(body); }

protected:
    // The connection, for a repository that hands part of its work to another on it.
    const std::shared_ptr<SQLiteDatabase> &connection() const { return m_db; }

private:
    std::shared_ptr<SQLiteDatabase> m_db;
};
