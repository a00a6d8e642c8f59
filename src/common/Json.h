#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// Compact JSON writing and tolerant or strict reading of stored JSON texts.
namespace Json {

QString compact(const QJsonObject &object);
QString compact(const QJsonArray &array);

// The object a text holds; nothing when the text is not a JSON object.
std::optional<QJsonObject> parseObject(const QString &text);
std::optional<QJsonArray> parseArray(const QString &text);

// A list of strings from a JSON array text; nothing when it is not an array of strings.
std::optional<QStringList> parseStringList(const QString &text);
// The strings of a JSON array value; nothing when it is not an array of strings.
std::optional<QStringList> stringList(const QJsonValue &value);
QString fromStringList(const QStringList &list);

// Typed member access: nothing when the key is missing or holds another type.
std::optional<QString> string(const QJsonObject &object, QLatin1String key);
std::optional<bool> boolean(const QJsonObject &object, QLatin1String key);
std::optional<qint64> integer(const QJsonObject &object, QLatin1String key);

} // namespace Json
