/*
 * Encodes the chat-completions request body and decodes its reply. toJson writes the fixed fields
 * itself and leaves the message array and the temperature to RequestJson. fromJson walks "choices"
 * and "usage" with JsonReading's optional readers, so parts that are absent stay empty instead of
 * failing the decoding. A response built by withText gives its text back through firstContent.
 */
#include "clients/OpenAIChatTypes.h"

#include "clients/JsonReading.h"
#include "clients/RequestJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QByteArray OpenAIChatRequest::toJson() const
{
    // "max_completion_tokens" is always written, 4096 unless the caller changed it.
    QJsonObject object {
        {QLatin1String("model"), model},
        {QLatin1String("messages"), RequestJson::roleContentArray(messages)},
        {QLatin1String("stream"), false},
        {QLatin1String("max_completion_tokens"), maxCompletionTokens},
    };
    // This throws for a non-finite temperature before any bytes are produced.
    RequestJson::insertTemperature(object, temperature);
    if (webSearch)
        object.insert(QLatin1String("web_search_options"), QJsonObject());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

OpenAIChatResponse OpenAIChatResponse::fromJson(const QByteArray &body)
{
    using namespace JsonReading;
    const QJsonObject root = parseObject(body);
    OpenAIChatResponse response;
    // A missing "choices" leaves the optional empty, while "choices": [] gives an empty list.
    if (const auto choices = optionalObjectArray(root, QLatin1String("choices"))) {
        QList<Choice> list;
        for (const QJsonObject &choiceObject : *choices) {
            Choice choice;
            // A choice without "message" is still appended, so positions match the reply's order.
            if (const auto message = optionalObject(choiceObject, QLatin1String("message"))) {
                choice.message = Message {optionalString(*message, QLatin1String("role")),
                    optionalString(*message, QLatin1String("content"))};
            }
            list.append(choice);
        }
        response.choices = list;
    }
    if (const auto usage = optionalObject(root, QLatin1String("usage"))) {
        // Each count is independent; a "usage" object with only "total_tokens" fills just that
        // field.
        response.usage = Usage {optionalInteger(*usage, QLatin1String("prompt_tokens")),
            optionalInteger(*usage, QLatin1String("completion_tokens")),
            optionalInteger(*usage, QLatin1String("total_tokens"))};
    }
    return response;
}

OpenAIChatResponse OpenAIChatResponse::withText(const QString &content)
{
    OpenAIChatResponse response;
    response.choices = QList<Choice> {Choice {Message {QStringLiteral("assistant"), content}}};
    return response;
}

std::optional<QString> OpenAIChatResponse::firstContent() const
{
    // Only the first choice is examined: for [{} , {"message": {"content": "hi"}}] the result is
    // nothing.
    if (!choices || choices->isEmpty() || !choices->first().message)
        return std::nullopt;
    // A message that has no "content" also yields nothing.
    return choices->first().message->content;
}
