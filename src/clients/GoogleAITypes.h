#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// One turn of a generateContent conversation, or the content of a reply candidate.
struct GoogleAIContent
{
    struct Part
    {
        std::optional<QString> text;
    };

    std::optional<QString> role;
    QList<Part> parts;

    static GoogleAIContent text(const QString &role, const QString &text) { return {role, {Part {text}}}; }
};

// The request body: exactly "contents", "systemInstruction" (only when given, even empty) and
// "tools" (only with web search). No generation settings.
struct GoogleAIGenerateContentRequest
{
    QList<GoogleAIContent> contents;
    std::optional<QString> systemInstruction;
    bool webSearch = false;

    QByteArray toJson() const;
};

struct GoogleAIResponse
{
    struct Candidate
    {
        std::optional<GoogleAIContent> content;
    };
    struct UsageMetadata
    {
        std::optional<qint64> promptTokenCount;
        std::optional<qint64> candidatesTokenCount;
        std::optional<qint64> totalTokenCount;
    };

    std::optional<QList<Candidate>> candidates;
    std::optional<UsageMetadata> usageMetadata;

    // Throws JsonCodingError; a content without "parts" fails the whole reply.
    static GoogleAIResponse fromJson(const QByteArray &body);
    // The first candidate's part texts, in order, with nothing between.
    QString firstCandidateText() const;
};
