/*
 * Converts lists of additional directory entries to and from JSON text. It reads both the object
 * form and an older form of bare path texts, but writes only the object form. Both readers are
 * all-or-nothing: any malformed element makes the whole result nothing.
 */
#include "model/AdditionalDirectoryEntry.h"

#include "common/Json.h"

#include <QJsonArray>
#include <QJsonObject>

std::optional<QList<AdditionalDirectoryEntry>> AdditionalDirectoryEntry::listFromJson(const QString &text)
{
    const auto array = Json::parseArray(text);
    if (!array)
        return std::nullopt;
    QList<AdditionalDirectoryEntry> entries;
    entries.reserve(array->size());
    for (const QJsonValue &value : *array) {
        // One non-object element rejects the whole list rather than being skipped.
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject object = value.toObject();
        const auto path = Json::string(object, QLatin1String("path"));
        const auto label = Json::string(object, QLatin1String("label"));
        const auto readOnly = Json::boolean(object, QLatin1String("readOnly"));
        // When Json::string or Json::boolean yields nothing for a member, the whole list is
        // rejected.
        if (!path || !label || !readOnly)
            return std::nullopt;
        entries.append({*path, *label, *readOnly});
    }
    return entries;
}

std::optional<QList<AdditionalDirectoryEntry>> AdditionalDirectoryEntry::listFromLegacyJson(
    const QString &text)
{
    const auto paths = Json::parseStringList(text);
    if (!paths)
        return std::nullopt;
    QList<AdditionalDirectoryEntry> entries;
    entries.reserve(paths->size());
    for (const QString &path : *paths)
        entries.append({path, QString(), true});
    return entries;
}

QString AdditionalDirectoryEntry::listToJson(const QList<AdditionalDirectoryEntry> &entries)
{
    QJsonArray array;
    for (const AdditionalDirectoryEntry &entry : entries) {
        QJsonObject object;
        object.insert(QStringLiteral("path"), entry.path);
        object.insert(QStringLiteral("label"), entry.label);
        object.insert(QStringLiteral("readOnly"), entry.readOnly);
        array.append(object);
    }
    return Json::compact(array);
}
