#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The error that a JSON object reports, in the shapes the model APIs and the tools use:
// {"error": {"message": …, "code": …}} (OpenAI, Google AI, gemini's own report),
// {"type": "error", "error": {"type": …, "message": …}} (Anthropic), and the common
// {"error": "<name>", "message": "…", "status": …} or {"error": "<message>"}.
namespace ErrorJson {

struct Report
{
    QString message; // never blank
    QString code; // the "code" (or "status") beside the message as text; empty when none
};

// The error `object` reports; nothing when it holds no non-blank error message. With
// `needsErrorKey`, an object without an "error" member reports nothing (a bare "message" can
// be an ordinary field of a tool's output).
std::optional<Report> read(const QJsonObject &object, bool needsErrorKey);

// The error an HTTP error body reports (a JSON object, or an array whose first element is one).
std::optional<Report> fromBody(const QByteArray &body);

// The last error object in a tool's output: an object that starts a line, compact or spread
// over several lines, with an "error" member. Only the end of a long output is searched, where
// tools print their final error.
std::optional<Report> findInOutput(const QString &output);

// "message (code 401)", or the message alone without a code.
QString describe(const Report &report);

} // namespace ErrorJson
