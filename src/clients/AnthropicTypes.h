#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct AnthropicMessage
{
    QString role;
    QString content;
};

// The create-message request body: exactly "model", "max_tokens", "system" (only when
// given, even empty), "messages", "stream" (false) and "tools" (only with web search).
struct AnthropicCreateMessageRequest
{
    QString model;
    qint64 maxTokens = 4096;
    std::optional<QString> system;
    QList<AnthropicMessage> messages;
    bool webSearch = false;

    QByteArray toJson() const;
};

struct AnthropicMessageResponse
{
    struct Content
    {
        QString type;
        std::optional<QString> text;
    };
    struct Usage
    {
        std::optional<qint64> inputTokens;
        std::optional<qint64> outputTokens;
    };

    std::optional<QList<Content>> content;
    std::optional<Usage> usage;

    // Throws JsonCodingError; a content block without "type" fails the whole reply.
    static AnthropicMessageResponse fromJson(const QByteArray &body);
    // The "text" of every block that has one, in order, with nothing between.
    QString joinedText() const;
};
