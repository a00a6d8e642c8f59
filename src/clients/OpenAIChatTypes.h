#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct OpenAIChatMessage
{
    QString role;
    QString content;
};

// The chat-completions request body. "stream" is always false; "temperature" and
// "web_search_options" are written only when set.
struct OpenAIChatRequest
{
    QString model;
    QList<OpenAIChatMessage> messages;
    qint64 maxCompletionTokens = 4096;
    std::optional<double> temperature;
    bool webSearch = false;

    // Throws JsonCodingError for a temperature that is not a finite number.
    QByteArray toJson() const;
};

// A chat-completions reply, or the reply the account stream builds. Unlisted keys are
// ignored; a listed key holding another type fails the whole decoding.
struct OpenAIChatResponse
{
    struct Message
    {
        std::optional<QString> role;
        std::optional<QString> content;
    };
    struct Choice
    {
        std::optional<Message> message;
    };
    struct Usage
    {
        std::optional<qint64> promptTokens;
        std::optional<qint64> completionTokens;
        std::optional<qint64> totalTokens;
    };

    std::optional<QList<Choice>> choices;
    std::optional<Usage> usage;

    // Throws JsonCodingError when the body is not such a reply.
    static OpenAIChatResponse fromJson(const QByteArray &body);
    // One choice with an assistant message holding `content`, and no usage.
    static OpenAIChatResponse withText(const QString &content);

    // The first choice's content; nothing when there is no choice, message or content.
    std::optional<QString> firstContent() const;
};
