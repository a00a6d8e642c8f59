#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The options of one command-line run. A default-built record is the same as giving no options.
struct AdapterOptions
{
    std::optional<QString> systemPrompt;
    QStringList extraArgs; // appended last by buildCommand
    // The run's working folder. No adapter puts it on the command line; the Claude adapter
    // writes an oversized system prompt there (the process's own folder when absent).
    std::optional<QString> cwd;
    QStringList filePaths; // carried for the caller
    std::optional<QString> cliSessionId; // the tool's own session to resume
    bool webSearchEnabled = false;
    bool noSessionPersistence = false;
    std::optional<QString> effort;
    bool bashToolEnabled = false;
    QString codexSandboxMode = QStringLiteral("workspace-write");
    QString geminiApprovalMode = QStringLiteral("yolo");
    QStringList additionalDirectories; // absolute folder paths

    bool operator==(const AdapterOptions &other) const = default;
};
