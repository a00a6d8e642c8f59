#pragma once

#include "model/Agent.h"
#include "model/Connector.h"

#include <QString>

#include <optional>

class CLIAdapter;
class SettingsRepository;

// Readings of a tool's output and of settings that the turn, the introduction and their tests
// share.
namespace ToolOutput {

// What the tool itself reported about its run, beyond its exit code.
struct Report
{
    // The tool said the run failed (claude's `"is_error": true`); `failureDetail` is its text.
    bool reportedFailure = false;
    QString failureDetail;
    // The output is codex's `--json` event stream and no event carries an agent message: there
    // is no reply, whatever the plain-text reading of the lines would give.
    bool codexWithoutReply = false;
    // For that case: the message of the last "error" or "turn.failed" event, when any.
    QString codexError;
};

Report read(const CLIAdapter &adapter, const QString &standardOutput);

// The last non-empty line of a tool's standard error, trimmed and cut to 300 characters; empty
// when there is none.
QString lastErrorLine(const QString &standardError);

// What a failed run's error object says ("message (code 401)"): the last JSON error object in
// standard error, else in standard output; empty when neither holds one. gemini prints
// start-up warnings first and its real error last, as such an object.
QString errorObjectDetail(const QString &standardError, const QString &standardOutput);

// The most characters one stored reply keeps; a longer reply ends with `kTruncatedMarker`.
inline constexpr qsizetype kMaxReplyCharacters = 1000000;
inline constexpr char kTruncatedMarker[] = "…[output truncated]";
QString boundedReply(const QString &text);

// A stream's kept text as one, for the readings that scan it for an error: the whole text, or
// (when the process manager dropped its middle) the head and the tail around a line that says
// how many bytes between them were not kept.
QString keptText(const QString &head, const QString &tail, qint64 droppedBytes);

// A process-log preview: the first `characters` of a stream, and, when the process manager
// dropped output past its capture limit, a last line saying how much.
QString preview(const QString &text, qint64 droppedBytes, qsizetype characters);

// The model an API request names: the agent's when it has a non-empty one, else the first of
// the connector's built-in list (the account list for a ChatGPT account), else `fallback`.
QString requestedModel(const Agent &agent, const Connector &connector, const QString &fallback);

// The global "ai.responseLanguage", else its built-in default, else "system"; a failed read
// counts as no value.
QString responseLanguageSetting(const SettingsRepository &settings);

} // namespace ToolOutput
