/*
 * Turns a generateContent request into compact JSON and a reply back into structs of optionals,
 * using the JsonReading helpers. Requests and replies share GoogleAIContent, so a role or text
 * that is absent in the JSON stays absent rather than becoming empty. firstCandidateText flattens
 * the first candidate for callers that need only its text.
 */
#include "clients/GoogleAITypes.h"

#include "clients/JsonReading.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonArray partsToJson(const QList<GoogleAIContent::Part> &parts)
{
    QJsonArray array;
    for (const GoogleAIContent::Part &part : parts) {
        QJsonObject object;
        // A part without text still becomes an empty object, so the array keeps one entry per
        // part.
        if (part.text)
            object.insert(QLatin1String("text"), *part.text);
        array.append(object);
    }
    return array;
}

GoogleAIContent contentFromJson(const QJsonObject &object)
{
    using namespace JsonReading;
    GoogleAIContent content;
    content.role = optionalString(object, QLatin1String("role"));
    for (const QJsonObject &part : requiredObjectArray(object, QLatin1String("parts"))) {
        // A part without text is kept, with no text, so the parts keep their positions.
        content.parts.append(GoogleAIContent::Part {optionalString(part, QLatin1String("text"))});
    }
    return content;
}

} // namespace

QByteArray GoogleAIGenerateContentRequest::toJson() const
{
    QJsonArray contentArray;
    for (const GoogleAIContent &content : contents) {
        QJsonObject object {{QLatin1String("parts"), partsToJson(content.parts)}};
        if (content.role)
            object.insert(QLatin1String("role"), *content.role);
        contentArray.append(object);
    }
    QJsonObject root {{QLatin1String("contents"), contentArray}};
    if (systemInstruction) {
        // The system instruction is sent as a content with a single text part and no role.
        root.insert(QLatin1String("systemInstruction"),
            QJsonObject {
                {QLatin1String("parts"), partsToJson({GoogleAIContent::Part {*systemInstruction}})}});
    }
    if (webSearch)
        root.insert(QLatin1String("tools"),
            QJsonArray {QJsonObject {{QLatin1String("google_search"), QJsonObject()}}});
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

GoogleAIResponse GoogleAIResponse::fromJson(const QByteArray &body)
{
    using namespace JsonReading;
    const QJsonObject root = parseObject(body);
    GoogleAIResponse response;
    // A missing "candidates" key leaves candidates unset, while an empty array gives an empty
    // list; firstCandidateText treats both as no text.
    if (const auto candidates = optionalObjectArray(root, QLatin1String("candidates"))) {
        QList<Candidate> list;
        for (const QJsonObject &candidate : *candidates) {
            Candidate entry;
            if (const auto content = optionalObject(candidate, QLatin1String("content")))
                entry.content = contentFromJson(*content);
            list.append(entry);
        }
        response.candidates = list;
    }
    if (const auto usage = optionalObject(root, QLatin1String("usageMetadata"))) {
        response.usageMetadata = UsageMetadata {optionalInteger(*usage, QLatin1String("promptTokenCount")),
            optionalInteger(*usage, QLatin1String("candidatesTokenCount")),
            optionalInteger(*usage, QLatin1String("totalTokenCount"))};
    }
    return response;
}

QString GoogleAIResponse::firstCandidateText() const
{
    QString text;
    // No candidates, an empty list, or a first candidate without content all give the empty text;
    // later candidates are never read.
    if (!candidates || candidates->isEmpty() || !candidates->first().content)
        return text;
    for (const GoogleAIContent::Part &part : candidates->first().content->parts)
        text += part.text.value_or(QString());
    return text;
}
