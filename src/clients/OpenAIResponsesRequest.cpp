/*
 * Serializes the account responses request to compact JSON, sharing the message-array and
 * temperature helpers with the chat request.
 */
#include "clients/OpenAIResponsesRequest.h"

#include "clients/RequestJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QByteArray OpenAIResponsesRequest::toJson() const
{
    QJsonObject object {
        {QLatin1String("model"), model},
        {QLatin1String("input"), RequestJson::roleContentArray(input)},
        {QLatin1String("stream"), true},
        {QLatin1String("store"), false},
    };
    if (instructions)
        object.insert(QLatin1String("instructions"), *instructions);
    // This may throw for a non-finite temperature.
    RequestJson::insertTemperature(object, temperature);
    // The "tools" array holds exactly one web_search entry when enabled.
    if (webSearch)
        object.insert(QLatin1String("tools"),
            QJsonArray {QJsonObject {{QLatin1String("type"), QStringLiteral("web_search")}}});
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
