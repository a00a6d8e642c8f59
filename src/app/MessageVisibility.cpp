/*
 * Decides which stored messages stay out of the chat. isHidden checks the role first, then the
 * content. isControlPayload catches routing and reaction JSON, either bare or inside a ``` fence
 * whose body fencedBody cuts out.
 */
#include "app/MessageVisibility.h"

#include "common/Text.h"

#include <QStringList>

namespace MessageVisibility {

namespace {

// Takes the lines from the first one after the opening fence that starts with "{" up to the next
// line that is exactly ```, so "```json\n{"a":1}\n```" gives {"a":1}. A missing closing fence
// takes the rest of the text; no brace line, or a one-line text, gives an empty string.
QString fencedBody(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    const qsizetype n = lines.size();
    qsizetype start = n;
    for (qsizetype i = 1; i < n; ++i) {
        if (Text::trimSpacesAndTabs(lines.at(i)).startsWith(QLatin1Char('{'))) {
            start = i;
            break;
        }
    }
    if (n == 1)
        start = 1;
    qsizetype end = n;
    for (qsizetype i = start; i < n; ++i) {
        if (Text::trimSpacesAndTabs(lines.at(i)) == QLatin1String("```")) {
            end = i;
            break;
        }
    }
    if (start >= end)
        return {};
    return Text::trimmed(lines.mid(start, end - start).join(QLatin1Char('\n')));
}

} // namespace

bool isControlPayload(const QString &text)
{
    QString body = Text::trimmed(text);
    if (body.startsWith(QLatin1String("```")))
        body = fencedBody(body);
    if (!body.startsWith(QLatin1Char('{')) || !body.endsWith(QLatin1Char('}')))
        return false;
    const auto has = [&body](const char *key) { return body.contains(QLatin1String(key)); };
    return (has("\"reaction\"") && has("\"want_to_speak\"")) || (has("\"action\"") && has("\"assignees\""));
}

bool isHidden(const Message &message)
{
    if (message.role == MessageRole::FacilitatorInternal || message.role == MessageRole::Reaction)
        return true;
    if (isControlPayload(message.content))
        return true;
    if (message.content.startsWith(QStringLiteral("【自己紹介】")))
        return true;
    return message.content == QStringLiteral("（メモリー抽出のみを実行しました）");
}

} // namespace MessageVisibility
