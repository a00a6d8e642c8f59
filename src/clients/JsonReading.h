#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <optional>

// Strict reading of vendor replies: a key that is missing or null is absent, a key holding
// another type than the record says throws JsonCodingError, unknown keys are ignored.
namespace JsonReading {

QJsonObject parseObject(const QByteArray &body);
QJsonObject object(const QJsonValue &value, QLatin1String what);

std::optional<QString> optionalString(const QJsonObject &object, QLatin1String key);
QString requiredString(const QJsonObject &object, QLatin1String key);
std::optional<qint64> optionalInteger(const QJsonObject &object, QLatin1String key);
std::optional<QJsonObject> optionalObject(const QJsonObject &object, QLatin1String key);
std::optional<QJsonArray> optionalArray(const QJsonObject &object, QLatin1String key);
QJsonArray requiredArray(const QJsonObject &object, QLatin1String key);
std::optional<QStringList> optionalStringArray(const QJsonObject &object, QLatin1String key);

} // namespace JsonReading
