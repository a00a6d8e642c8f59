/*
 * An Error that records which file step failed (copy, write or reading attributes), the path
 * involved and the system's reason text, each returned through an accessor.
 */
#pragma once

#include "common/Error.h"

// A file-system failure while storing an attachment; carries the system's reason.
class AttachmentError : public Error
{
public:
    enum class Kind { Copy, Write, Attributes };

    AttachmentError(Kind kind, QString path, QString reason)
        : m_kind(kind)
        , m_path(std::move(path))
        , m_reason(std::move(reason))
    {
    }

    Kind kind() const { return m_kind; }
    const QString &path() const { return m_path; }
    const QString &reason() const { return m_reason; }
    QString description() const override;

private:
    Kind m_kind;
    QString m_path;
    QString m_reason;
};
