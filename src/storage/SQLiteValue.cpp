/*
 * Reads a SQLiteValue's payload by kind and builds the Row column readers on it. A missing column
 * and a value of another kind both end as nothing, which the fallback readers turn into their
 * default.
 */
#include "storage/SQLiteValue.h"

// Index 0 of the variant is the qint64 alternative. A real 3.0 gives nothing here, because no
// conversion is tried.
std::optional<qint64> SQLiteValue::asInteger() const
{
    if (const auto *v = std::get_if<0>(&m_value))
        return *v;
    return std::nullopt;
}

std::optional<double> SQLiteValue::asReal() const
{
    if (const auto *v = std::get_if<1>(&m_value))
        return *v;
    return std::nullopt;
}

std::optional<QString> SQLiteValue::asText() const
{
    if (const auto *v = std::get_if<2>(&m_value))
        return *v;
    return std::nullopt;
}

namespace Row {

QString text(const SQLiteRow &row, const QString &column, const QString &fallback)
{
    return optionalText(row, column).value_or(fallback);
}

std::optional<QString> optionalText(const SQLiteRow &row, const QString &column)
{
    const auto it = row.constFind(column);
    return it == row.cend() ? std::nullopt : it->asText();
}

qint64 integer(const SQLiteRow &row, const QString &column, qint64 fallback)
{
    return optionalInteger(row, column).value_or(fallback);
}

std::optional<qint64> optionalInteger(const SQLiteRow &row, const QString &column)
{
    const auto it = row.constFind(column);
    // Both the failed lookup and a kind mismatch give nothing, so optionalInteger cannot tell a
    // missing column from a NULL or text one.
    return it == row.cend() ? std::nullopt : it->asInteger();
}

bool boolean(const SQLiteRow &row, const QString &column, bool fallback)
{
    // The check is on the kind. A text "1" gives the fallback, not true.
    const auto v = optionalInteger(row, column);
    return v ? *v != 0 : fallback;
}

} // namespace Row
