#include "common/ErrorJson.h"

#include "common/Text.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ErrorJson {

namespace {

// Error objects come last; a longer tail would only cost time on a flood of output.
constexpr qsizetype kSearchedTail = 64 * 1024;
constexpr int kMaxAttempts = 64;

std::optional<QString> nonBlankString(const QJsonValue &value)
{
    if (!value.isString() || Text::trimmed(value.toString()).isEmpty())
        return std::nullopt;
    return Text::trimmed(value.toString());
}

QString codeText(const QJsonObject &object)
{
    for (const QLatin1String key : {QLatin1String("code"), QLatin1String("status")}) {
        const QJsonValue value = object.value(key);
        if (value.isDouble())
            return QString::number(value.toDouble(), 'g', 15);
        if (const auto text = nonBlankString(value))
            return *text;
    }
    return {};
}

// The end of the JSON object that starts at `start` (one past its closing brace), read with
// strings and escapes respected; -1 when it does not close.
qsizetype objectEnd(QStringView text, qsizetype start)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (qsizetype i = start; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == QLatin1Char('\\'))
                escaped = true;
            else if (c == QLatin1Char('"'))
                inString = false;
        } else if (c == QLatin1Char('"')) {
            inString = true;
        } else if (c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char('}')) {
            if (--depth == 0)
                return i + 1;
        }
    }
    return -1;
}

} // namespace

std::optional<Report> read(const QJsonObject &object, bool needsErrorKey)
{
    const QJsonValue error = object.value(QLatin1String("error"));
    if (error.isObject()) {
        const QJsonObject inner = error.toObject();
        if (const auto message = nonBlankString(inner.value(QLatin1String("message")))) {
            QString code = codeText(inner);
            return Report {*message, code};
        }
    }
    if (needsErrorKey && error.isUndefined())
        return std::nullopt;
    // {"error": "PayloadTooLargeError", "message": "request entity too large", "status": 413}
    if (const auto message = nonBlankString(object.value(QLatin1String("message"))))
        return Report {*message, codeText(object)};
    // {"error": "model 'x' not found"}
    if (const auto message = nonBlankString(error))
        return Report {*message, codeText(object)};
    return std::nullopt;
}

std::optional<Report> fromBody(const QByteArray &body)
{
    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return std::nullopt;
    if (document.isObject())
        return read(document.object(), false);
    if (document.isArray() && document.array().first().isObject())
        return read(document.array().first().toObject(), false);
    return std::nullopt;
}

std::optional<Report> findInOutput(const QString &output)
{
    const qsizetype offset = std::max<qsizetype>(0, output.size() - kSearchedTail);
    const QStringView text = QStringView(output).mid(offset);
    // From the last line back, the lines that start (after blanks) with "{"; each is tried as
    // the start of one object. Bounded, so unbalanced text cannot make this quadratic.
    int attempts = 0;
    qsizetype lineEnd = text.size();
    while (lineEnd > 0 && attempts < kMaxAttempts) {
        const qsizetype lineStart = text.lastIndexOf(QLatin1Char('\n'), lineEnd - 1) + 1;
        qsizetype i = lineStart;
        while (i < lineEnd && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
            ++i;
        if (i < lineEnd && text.at(i) == QLatin1Char('{')) {
            ++attempts;
            const qsizetype end = objectEnd(text, i);
            if (end > 0) {
                QJsonParseError parseError {};
                const QJsonDocument document
                    = QJsonDocument::fromJson(text.mid(i, end - i).toUtf8(), &parseError);
                if (parseError.error == QJsonParseError::NoError && document.isObject()) {
                    if (auto report = read(document.object(), true))
                        return report;
                }
            }
        }
        lineEnd = lineStart - 1;
    }
    return std::nullopt;
}

QString describe(const Report &report)
{
    if (report.code.isEmpty())
        return report.message;
    return report.message + QStringLiteral(" (code ") + report.code + QLatin1Char(')');
}

} // namespace ErrorJson
