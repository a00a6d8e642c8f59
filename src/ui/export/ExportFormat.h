#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

// The kinds of document a conversation can be exported as, in the order the export sheet lists
// them. The raw value is the case's name; equality is that of the raw value.
class ExportFormat
{
public:
    enum Value { Markdown, Html, Minutes };

    constexpr ExportFormat(Value value)
        : m_value(value)
    {
    }

    // Exact, case-sensitive match; any other text is no format.
    static std::optional<ExportFormat> fromRawValue(const QString &raw);
    static const QList<ExportFormat> &allCases();

    QString rawValue() const;
    // One sentence on what the format is good for, for the current language (the Japanese text
    // is the key).
    QString descriptionText() const;

    constexpr Value value() const { return m_value; }
    constexpr operator Value() const { return m_value; }

private:
    Value m_value;
};

inline size_t qHash(ExportFormat format, size_t seed = 0) noexcept
{
    return qHash(int(format.value()), seed);
}
