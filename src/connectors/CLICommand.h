#pragma once

#include "common/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A file that must exist while a command runs and be removed afterwards.
struct CLITemporaryFile
{
    QString path;
    QByteArray contents;

    bool operator==(const CLITemporaryFile &other) const = default;
};

// Thrown when a command's temporary file cannot be written.
class CLICommandError : public Error
{
public:
    explicit CLICommandError(QString message)
        : m_message(std::move(message))
    {
    }
    QString description() const override { return m_message; }

private:
    QString m_message;
};

// Everything needed to run one tool: the executable, its arguments (one element per argument,
// never passed through a shell) and what must accompany them.
//
// The prompt travels on `standardInput` (a command line is readable by every local user and a
// prompt starting with "-" would be taken for an option), and Claude's system prompt goes into a
// temporary file in the private runtime folder. Contract for whoever runs the command:
// - `standardInput` absent: the child's standard input is the null device (a tool that reads a
//   non-terminal stdin would otherwise wait for ever); present: the data is written to a pipe
//   that is then closed.
// - `writeTemporaryFiles()` before starting the child and `removeTemporaryFiles()` after it has
//   ended, whatever the outcome.
struct CLICommand
{
    QString executable; // empty in the result of an adapter's buildArguments
    QStringList arguments;
    std::optional<QByteArray> standardInput;
    QList<CLITemporaryFile> temporaryFiles;

    // Writes every temporary file, readable by the owner only, making a missing parent folder
    // owner-only. Throws CLICommandError (after removing what was already written) when one
    // cannot be written.
    void writeTemporaryFiles() const;
    // Removes the temporary files; missing files are not an error.
    void removeTemporaryFiles() const noexcept;

    bool operator==(const CLICommand &other) const = default;
};
