#pragma once

#include "common/Error.h"

#include <QString>

// Why a picked image did not become a custom avatar file. Nothing was stored in any case.
class AvatarImportError : public Error
{
public:
    enum class Kind {
        unreadable, // wrong extension, content that is not PNG/JPEG, or a failed decode
        tooLarge, // over 8192 px on a side or over 50 MB
        writeFailed, // the avatars folder or the file could not be written
    };

    AvatarImportError(Kind kind, QString reason = {})
        : m_kind(kind)
        , m_reason(std::move(reason))
    {
    }

    Kind kind() const { return m_kind; }
    QString reason() const { return m_reason; }
    QString description() const override;

private:
    Kind m_kind;
    QString m_reason;
};
