#pragma once

#include "common/Error.h"

// A secret could not be saved. `status` is the secret store's own status code. When no
// Secret Service is running at all the text says so, since that is what the user must fix.
class KeychainError : public Error
{
public:
    enum class Kind { SaveFailed, SecretServiceUnavailable };

    static KeychainError saveFailed(qint32 status) { return KeychainError(Kind::SaveFailed, status); }
    static KeychainError secretServiceUnavailable(qint32 status)
    {
        return KeychainError(Kind::SecretServiceUnavailable, status);
    }

    Kind kind() const { return m_kind; }
    qint32 status() const { return m_status; }
    QString description() const override;

private:
    KeychainError(Kind kind, qint32 status)
        : m_kind(kind)
        , m_status(status)
    {
    }

    Kind m_kind;
    qint32 m_status;
};
