#pragma once

#include "common/Error.h"

// The four failures of the SQLite wrapper; each carries SQLite's message.
class DatabaseError : public Error
{
public:
    enum class Kind { OpenFailed, PrepareFailed, ExecuteFailed, BindFailed };

    DatabaseError(Kind kind, QString message)
        : m_kind(kind)
        , m_message(std::move(message))
    {
    }

    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    QString description() const override;

private:
    Kind m_kind;
    QString m_message;
};
