#pragma once

#include "common/Error.h"

#include <QString>

// Failures of the workspace folders and sign-in scripts.
class SandboxError final : public Error
{
public:
    enum class Case {
        authNotSupported, // the tool has no sign-in script
        invalidSessionId, // the id cannot name a folder of its own
        scriptNotWritten, // the sign-in script or its private folder could not be made
    };

    static SandboxError authNotSupported(const QString &command);
    static SandboxError invalidSessionId(const QString &sessionId);
    static SandboxError scriptNotWritten(const QString &path, const QString &reason);

    Case errorCase() const { return m_case; }
    // The connector command, the session id or the script path the error is about.
    const QString &subject() const { return m_subject; }
    QString description() const override;

private:
    SandboxError(Case errorCase, QString subject, QString reason = {});

    Case m_case;
    QString m_subject;
    QString m_reason;
};
