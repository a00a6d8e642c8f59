#include "clients/OpenAIResponsesRequest.h"

#include "clients/JsonCodingError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

QByteArray OpenAIResponsesRequest::toJson() const
{
    QJsonArray inputArray;
    for (const OpenAIResponsesInputMessage &message : input)
        inputArray.append(
            QJsonObject {{QLatin1String("role"), message.role}, {QLatin1String("content"), message.content}});
    QJsonObject object {
        {QLatin1String("model"), model},
        {QLatin1String("input"), inputArray},
        {QLatin1String("stream"), true},
        {QLatin1String("store"), false},
    };
    if (instructions)
        object.insert(QLatin1String("instructions"), *instructions);
    if (temperature) {
        if (!std::isfinite(*temperature))
            throw JsonCodingError(
                QStringLiteral("Could not encode the request: the temperature is not a finite number"));
        object.insert(QLatin1String("temperature"), *temperature);
    }
    if (webSearch)
        object.insert(QLatin1String("tools"),
            QJsonArray {QJsonObject {{QLatin1String("type"), QStringLiteral("web_search")}}});
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
