#pragma once

#include "connectors/CLIAdapter.h"

// The `gemini` tool, run with "-p" and printing one JSON object ("response", "session_id").
class GeminiAdapter final : public CLIAdapter
{
public:
    CLICommand buildArguments(const QString &prompt, const AdapterOptions &options = {}) const override;
    QString parseOutput(const QString &output) const override;
    std::optional<QString> extractSessionId(const QString &output) const override;
    // Signs in through the tool's own browser flow in an interactive terminal.
    QStringList signInSteps(const QString &tool) const override;

protected:
    // The JSON object that ends the output, when it carries a response.
    std::optional<QString> readCutOutput(const QString &head, const QString &tail) const override;
};
