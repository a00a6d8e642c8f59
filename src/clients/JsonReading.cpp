/*
 * Reads typed members out of a parsed reply object and turns every mismatch into a JsonCodingError
 * whose text starts with one common prefix. parseObject turns the raw body into the root object.
 * The per-key readers then treat a missing or null member as absent and any other wrong type as an
 * error. The required variants add a throw for absence on top of their optional counterparts. The
 * array readers share one helper that checks the member itself before each entry is checked.
 */
#include "clients/JsonReading.h"

#include "clients/JsonCodingError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <cmath>

namespace JsonReading {

namespace {

// Every reading error goes through here, so each message gets the same prefix; [[noreturn]] lets
// callers go on without a return after the call.
[[noreturn]] void fail(const QString &message)
{
    throw JsonCodingError(QStringLiteral("Could not read the reply: ") + message);
}

// Undefined covers a key the object lacks, so a JSON null and a missing key are read alike.
bool absent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

std::optional<QJsonArray> optionalArray(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    if (absent(value))
        return std::nullopt;
    if (!value.isArray())
        fail(QStringLiteral("\"%1\" is not an array").arg(key));
    return value.toArray();
}

} // namespace

// A body that parses but holds an array or a scalar at its root is rejected too, so callers get an
// object or an exception.
QJsonObject parseObject(const QByteArray &body)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        fail(error.errorString());
    if (!document.isObject())
        fail(QStringLiteral("the body is not a JSON object"));
    return document.object();
}

std::optional<QString> optionalString(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    if (absent(value))
        return std::nullopt;
    if (!value.isString())
        fail(QStringLiteral("\"%1\" is not a string").arg(key));
    return value.toString();
}

QString requiredString(const QJsonObject &object, QLatin1String key)
{
    const auto value = optionalString(object, key);
    if (!value)
        fail(QStringLiteral("\"%1\" is missing").arg(key));
    return *value;
}

std::optional<qint64> optionalInteger(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    if (absent(value))
        return std::nullopt;
    const double number = value.toDouble();
    if (!value.isDouble() || !std::isfinite(number) || number != std::floor(number)
        || std::fabs(number) > 9007199254740992.0)
        fail(QStringLiteral("\"%1\" is not an integer").arg(key));
    return static_cast<qint64>(number);
}

std::optional<QJsonObject> optionalObject(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    if (absent(value))
        return std::nullopt;
    if (!value.isObject())
        fail(QStringLiteral("\"%1\" is not an object").arg(key));
    return value.toObject();
}

std::optional<QList<QJsonObject>> optionalObjectArray(const QJsonObject &object, QLatin1String key)
{
    const auto array = optionalArray(object, key);
    if (!array)
        return std::nullopt;
    QList<QJsonObject> objects;
    objects.reserve(array->size());
    // One bad entry fails the whole array rather than being skipped; an empty array gives an empty
    // list, which is not the same as absent.
    for (const QJsonValue &value : *array) {
        if (!value.isObject())
            fail(QStringLiteral("an entry of \"%1\" is not an object").arg(key));
        objects.append(value.toObject());
    }
    return objects;
}

QList<QJsonObject> requiredObjectArray(const QJsonObject &object, QLatin1String key)
{
    auto objects = optionalObjectArray(object, key);
    if (!objects)
        fail(QStringLiteral("\"%1\" is missing").arg(key));
    return std::move(*objects);
}

std::optional<QStringList> optionalStringArray(const QJsonObject &object, QLatin1String key)
{
    const auto array = optionalArray(object, key);
    if (!array)
        return std::nullopt;
    QStringList list;
    for (const QJsonValue &value : *array) {
        if (!value.isString())
            fail(QStringLiteral("an entry of \"%1\" is not a string").arg(key));
        list.append(value.toString());
    }
    return list;
}

} // namespace JsonReading
