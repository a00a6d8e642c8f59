#pragma once

#include "connectors/CLIAdapter.h"

// The `codex` tool through its "exec" subcommand, new or resumed ("exec resume"), printing one
// JSON event per line; its older plain-text transcript is read as a fallback.
class CodexAdapter final : public CLIAdapter
{
public:
    CLICommand buildArguments(const QString &prompt, const AdapterOptions &options = {}) const override;
    // The text of the last reply event, else the plain-text reading.
    QString parseOutput(const QString &output) const override;
    // The first "thread.started" thread id or "session.created" session id that is not empty.
    std::optional<QString> extractSessionId(const QString &output) const override;
    // Signs in through the tool's own browser flow in an interactive terminal.
    QStringList signInSteps(const QString &tool) const override;
    // Every non-blank reply event in order, else the plain-text reading as one message.
    QStringList parseMessages(const QString &output) const override;

    // The text of a "-c" override listing folders as a TOML array of basic strings.
    static QString writableRootsList(const QStringList &folders);

protected:
    // The events kept whole (the thread's id comes first, the last replies last), when one of
    // them is a reply that is not blank.
    std::optional<QString> readCutOutput(const QString &head, const QString &tail) const override;
};
