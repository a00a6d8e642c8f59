#pragma once

#include "storage/SQLiteValue.h"

#include <QStringList>

// A query result in column order: the names once, then the values row by row. For large reads,
// where building a name-keyed SQLiteRow per record costs more than the query itself.
struct SQLiteTable
{
    QStringList columns;
    QList<SQLiteValue> values; // row-major, columns.size() values per row

    qsizetype rowCount() const { return columns.isEmpty() ? 0 : values.size() / columns.size(); }
    const SQLiteValue &at(qsizetype row, qsizetype column) const
    {
        return values.at(row * columns.size() + column);
    }
    // The row keyed by column name, for the record readers that take one.
    SQLiteRow row(qsizetype row) const
    {
        SQLiteRow out;
        out.reserve(columns.size());
        for (qsizetype c = 0; c < columns.size(); ++c)
            out.insert(columns.at(c), at(row, c));
        return out;
    }
};
