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

// The model an API request names: the agent's when it has a non-empty one, else the first of
// the connector's built-in list (the account list for a ChatGPT account), else `fallback`.
QString requestedModel(const Agent &agent, const Connector &connector, const QString &fallback);

// The global "ai.responseLanguage", else its built-in default, else "system"; a failed read
// counts as no value.
QString responseLanguageSetting(const SettingsRepository &settings);

} // namespace ToolOutput
