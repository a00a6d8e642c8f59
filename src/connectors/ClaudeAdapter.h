#pragma once

#include "connectors/CLIAdapter.h"

// The `claude` tool, run with "-p" and printing one JSON object ("result", "session_id").
class ClaudeAdapter final : public CLIAdapter
{
public:
    CLICommand buildArguments(const QString &prompt, const AdapterOptions &options = {}) const override;
    QString parseOutput(const QString &output) const override;
    // The non-empty text "session_id" of the JSON output; shared with the Gemini adapter.
    std::optional<QString> extractSessionId(const QString &output) const override;

protected:
    // The result object that ends the output, when it carries a result or reports a failure.
    std::optional<QString> readCutOutput(const QString &head, const QString &tail) const override;
};
