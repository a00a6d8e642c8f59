#pragma once

#include "common/Error.h"

#include <QString>

// Why a child process could not be run. A child that starts and then fails is not an error:
// its exit status is returned to the caller.
class ProcessError final : public Error
{
public:
    enum class Case {
        launchFailed, // the executable could not be started (missing, not executable, …)
        commandLineTooLong, // the kernel would refuse the argument list (E2BIG)
    };

    static ProcessError launchFailed(const QString &command, const QString &reason);
    static ProcessError commandLineTooLong(const QString &command, qint64 bytes, qint64 limit);

    Case errorCase() const { return m_case; }
    QString description() const override { return m_description; }

private:
    ProcessError(Case errorCase, QString description);

    Case m_case;
    QString m_description;
};
