#pragma once

#include "common/Error.h"

// A request body could not be encoded or a reply body could not be decoded into the record
// the exchange expects. Reaches the caller unchanged; never retried.
class JsonCodingError : public Error
{
public:
    explicit JsonCodingError(QString message)
        : m_message(std::move(message))
    {
    }
    QString description() const override { return m_message; }

private:
    QString m_message;
};
