#pragma once

#include "common/Error.h"

// A secret could not be written. `code` is the store's own status; `unavailable()` tells that
// no secret service could be reached at all, so nothing was written anywhere.
class SecretStoreError : public Error
{
public:
    SecretStoreError(int code, QString message, bool unavailable)
        : m_code(code)
        , m_message(std::move(message))
        , m_unavailable(unavailable)
    {
    }

    int code() const { return m_code; }
    const QString &message() const { return m_message; }
    bool unavailable() const { return m_unavailable; }
    QString description() const override;

private:
    int m_code;
    QString m_message;
    bool m_unavailable;
};
