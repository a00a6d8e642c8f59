#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

#include <optional>

// Pieces the vendors' request bodies share.
namespace RequestJson {

// [{"role": …, "content": …}, …] from any message record with those two text fields.
template<typename Message> QJsonArray roleContentArray(const QList<Message> &messages)
{
    QJsonArray array;
    for (const Message &message : messages)
        array.append(
            QJsonObject {{QLatin1String("role"), message.role}, {QLatin1String("content"), message.content}});
    return array;
}

// Writes "temperature" when there is one. Throws JsonCodingError for a temperature that is not a
// finite number, which JSON cannot hold.
void insertTemperature(QJsonObject &object, std::optional<double> temperature);

} // namespace RequestJson
