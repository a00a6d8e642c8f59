/*
 * Encodes a create-message request as compact JSON and decodes the reply into optional content
 * blocks and token counts. toJson always sends "stream": false and adds optional keys only when
 * they are set. fromJson keeps an absent "content" or "usage" absent rather than empty, and
 * joinedText folds the blocks into one string.
 */
#include "clients/AnthropicTypes.h"

#include "clients/JsonReading.h"
#include "clients/RequestJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QByteArray AnthropicCreateMessageRequest::toJson() const
{
    QJsonObject object {
        {QLatin1String("model"), model},
        {QLatin1String("max_tokens"), maxTokens},
        {QLatin1String("messages"), RequestJson::roleContentArray(messages)},
        {QLatin1String("stream"), false},
    };
    // A system prompt that is present but empty is still sent.
    if (system)
        object.insert(QLatin1String("system"), *system);
    if (webSearch) {
        object.insert(QLatin1String("tools"),
            QJsonArray {QJsonObject {{QLatin1String("type"), QStringLiteral("web_search_20250305")},
                {QLatin1String("name"), QStringLiteral("web_search")}}});
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

AnthropicMessageResponse AnthropicMessageResponse::fromJson(const QByteArray &body)
{
    using namespace JsonReading;
    const QJsonObject root = parseObject(body);
    AnthropicMessageResponse response;
    // A reply with no "content" array leaves content unset, and joinedText then returns an empty
    // string.
    if (const auto content = optionalObjectArray(root, QLatin1String("content"))) {
        QList<Content> blocks;
        for (const QJsonObject &block : *content) {
            blocks.append(Content {
                requiredString(block, QLatin1String("type")), optionalString(block, QLatin1String("text"))});
        }
        response.content = blocks;
    }
    if (const auto usage = optionalObject(root, QLatin1String("usage"))) {
        // Each count stays empty when its key is missing, e.g. {"usage":{"input_tokens":5}} gives
        // input 5 and no output count.
        response.usage = Usage {optionalInteger(*usage, QLatin1String("input_tokens")),
            optionalInteger(*usage, QLatin1String("output_tokens"))};
    }
    return response;
}

QString AnthropicMessageResponse::joinedText() const
{
    QString text;
    if (content) {
        for (const Content &block : *content)
            text += block.text.value_or(QString());
    }
    return text;
}
