/*
 * Thin helpers over QJsonDocument: compact serialisation, parsing that reports failure as nothing
 * rather than an empty document, and typed member reads that refuse any other type.
 * parseStringList chains parseArray into stringList, so one bad element fails the whole text.
 */
#include "common/Json.h"

#include <cmath>

namespace Json {

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString compact(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

std::optional<QJsonObject> parseObject(const QString &text)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // A syntax error and well-formed JSON of the other kind both give nothing, so callers need not
    // check the document type.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

std::optional<QJsonArray> parseArray(const QString &text)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    return doc.array();
}

std::optional<QStringList> parseStringList(const QString &text)
{
    const auto array = parseArray(text);
    if (!array)
        return std::nullopt;
    return stringList(*array);
}

std::optional<QStringList> stringList(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    QStringList list;
    list.reserve(array.size());
    for (const QJsonValue &v : array) {
        // One non-string element, null included, rejects the whole array instead of being skipped.
        if (!v.isString())
            return std::nullopt;
        list.append(v.toString());
    }
    return list;
}

QString fromStringList(const QStringList &list)
{
    // Written compact, e.g. ["a","b"] with no spaces.
    return compact(QJsonArray::fromStringList(list));
}

std::optional<QString> string(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue v = object.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

std::optional<bool> boolean(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue v = object.value(key);
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

std::optional<qint64> integer(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue v = object.value(key);
    // JSON numbers are all doubles here, so a string "5" or a boolean gives nothing.
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // Only whole, finite values within ±2^53, where every integer is exact in a double, pass: 3.0
    // gives 3, while 3.5 and 1e300 give nothing.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9007199254740992.0)
        return std::nullopt;
    return static_cast<qint64>(d);
}

} // namespace Json
