#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

// One bound parameter or column value: integer, real, text or null (a BLOB reads as null).
class SQLiteValue
{
public:
    enum class Kind { Integer, Real, Text, Null };

    SQLiteValue() = default; // null
    static SQLiteValue integer(qint64 v) { return SQLiteValue(Storage(std::in_place_index<0>, v)); }
    static SQLiteValue real(double v) { return SQLiteValue(Storage(std::in_place_index<1>, v)); }
    static SQLiteValue text(const QString &v) { return SQLiteValue(Storage(std::in_place_index<2>, v)); }
    static SQLiteValue null() { return {}; }
    // Text, or null when absent.
    static SQLiteValue optionalText(const std::optional<QString> &v) { return v ? text(*v) : null(); }
    // Integer, or null when absent.
    static SQLiteValue optionalInteger(const std::optional<qint64> &v) { return v ? integer(*v) : null(); }
    static SQLiteValue boolean(bool v) { return integer(v ? 1 : 0); }

    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    bool isNull() const { return kind() == Kind::Null; }

    // The payload when the value is of that kind; nothing otherwise.
    std::optional<qint64> asInteger() const;
    std::optional<double> asReal() const;
    std::optional<QString> asText() const;

    bool operator==(const SQLiteValue &other) const { return m_value == other.m_value; }

private:
    using Storage = std::variant<qint64, double, QString, std::monostate>;
    explicit SQLiteValue(Storage v)
        : m_value(std::move(v))
    {
    }
    Storage m_value {std::in_place_index<3>};
};

// A row maps column names (as SQLite reports them, aliases included) to values.
using SQLiteRow = QHash<QString, SQLiteValue>;
using SQLiteParams = QList<SQLiteValue>;

// Column readers with the fallbacks used when decoding records: a missing column or a value
// of another kind gives the fallback.
namespace Row {
QString text(const SQLiteRow &row, const QString &column, const QString &fallback = {});
std::optional<QString> optionalText(const SQLiteRow &row, const QString &column);
qint64 integer(const SQLiteRow &row, const QString &column, qint64 fallback = 0);
std::optional<qint64> optionalInteger(const SQLiteRow &row, const QString &column);
// Integer 0/1 columns: true only for a non-zero integer.
bool boolean(const SQLiteRow &row, const QString &column, bool fallback = false);
} // namespace Row
