#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Strict reading of vendor replies: a key that is missing or null is absent, a key holding
// another type than the record says throws JsonCodingError, unknown keys are ignored.
namespace JsonReading {

QJsonObject parseObject(const QByteArray &body);

std::optional<QString> optionalString(const QJsonObject &object, QLatin1String key);
QString requiredString(const QJsonObject &object, QLatin1String key);
std::optional<qint64> optionalInteger(const QJsonObject &object, QLatin1String key);
std::optional<QJsonObject> optionalObject(const QJsonObject &object, QLatin1String key);
// An array whose every entry must be an object.
std::optional<QList<QJsonObject>> optionalObjectArray(const QJsonObject &object, QLatin1String key);
QList<QJsonObject> requiredObjectArray(const QJsonObject &object, QLatin1String key);
std::optional<QStringList> optionalStringArray(const QJsonObject &object, QLatin1String key);

} // namespace JsonReading
