/*
 * Builds each sandbox failure through a named factory that fixes its case and subject, and turns
 * the case into a readable message on request. Only the unwritten-script case carries a reason,
 * which is appended after the path.
 */
#include "connectors/SandboxError.h"

SandboxError::SandboxError(Case errorCase, QString subject, QString reason)
    : m_case(errorCase)
    , m_subject(std::move(subject))
    , m_reason(std::move(reason))
{
}

SandboxError SandboxError::authNotSupported(const QString &command)
{
    return SandboxError(Case::authNotSupported, command);
}

SandboxError SandboxError::invalidSessionId(const QString &sessionId)
{
    return SandboxError(Case::invalidSessionId, sessionId);
}

SandboxError SandboxError::scriptNotWritten(const QString &path, const QString &reason)
{
    return SandboxError(Case::scriptNotWritten, path, reason);
}

QString SandboxError::description() const
{
    switch (m_case) {
    case Case::authNotSupported:
        return QStringLiteral("Connector '") + m_subject
            + QStringLiteral("' does not support sandboxed auth flow");
    case Case::invalidSessionId:
        return QStringLiteral("Session id '") + m_subject
            + QStringLiteral("' cannot be used as a folder name");
    case Case::scriptNotWritten:
        return QStringLiteral("Could not write the sign-in script ") + m_subject + QStringLiteral(": ")
            + m_reason;
    }
    // Reached only when the case holds a value outside the three enumerators, which the factories
    // never produce; the message is then empty.
    return {};
}
