/*
 * Builds ProcessError values whose description names the command together with either the launch
 * reason or the byte counts.
 */
#include "connectors/ProcessError.h"

ProcessError::ProcessError(Case errorCase, QString description)
    : m_case(errorCase)
    , m_description(std::move(description))
{
}

ProcessError ProcessError::launchFailed(const QString &command, const QString &reason)
{
    return ProcessError(Case::launchFailed, QStringLiteral("Failed to start %1: %2").arg(command, reason));
}

// For 140000 bytes against a limit of 131072, the text ends "(140000 bytes where at most 131072
// are allowed)".
ProcessError ProcessError::commandLineTooLong(const QString &command, qint64 bytes, qint64 limit)
{
    return ProcessError(Case::commandLineTooLong,
        QStringLiteral("Cannot start %1: the command line is too long for the system "
                       "(%2 bytes where at most %3 are allowed)")
            .arg(command, QString::number(bytes), QString::number(limit)));
}
