#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// An extra folder that the command-line tools may use in a session besides its workspace. A
// session keeps its list under the setting "cli.additionalDirectories".
struct AdditionalDirectoryEntry
{
    QString path; // the identity of an entry within a list
    QString label; // the user's name for the folder; may be empty
    bool readOnly = false;

    bool operator==(const AdditionalDirectoryEntry &) const = default;

    // The current form: a JSON array of objects with exactly the members "path", "label" and
    // "readOnly". Every object needs all three with their types; member order is free. An
    // empty array is an empty list. Nothing for any other text.
    static std::optional<QList<AdditionalDirectoryEntry>> listFromJson(const QString &text);
    // The older form: a JSON array of path texts, each read as a read-only entry without a
    // label. Nothing for any other text (an array holding anything but texts included).
    static std::optional<QList<AdditionalDirectoryEntry>> listFromLegacyJson(const QString &text);
    // The current form, compact, in list order.
    static QString listToJson(const QList<AdditionalDirectoryEntry> &entries);
};

inline size_t qHash(const AdditionalDirectoryEntry &entry, size_t seed = 0) noexcept
{
    return qHashMulti(seed, entry.path, entry.label, entry.readOnly);
}
