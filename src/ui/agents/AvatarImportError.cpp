/*
 * Turns an import error's kind into the text shown to the user. Only unreadable appends the stored
 * reason, after a colon, for example the file-not-found text; tooLarge and writeFailed ignore it.
 */
#include "ui/agents/AvatarImportError.h"

#include <QCoreApplication>

QString AvatarImportError::description() const
{
    switch (m_kind) {
    case Kind::tooLarge:
        return QCoreApplication::translate(
            "AvatarImportError", "画像が大きすぎます（各辺8192ピクセル・50MBまで）");
    case Kind::writeFailed:
        return QCoreApplication::translate("AvatarImportError", "画像を保存できませんでした");
    case Kind::unreadable:
        break;
    }
    const QString text = QCoreApplication::translate("AvatarImportError", "画像を読み込めませんでした");
    return m_reason.isEmpty() ? text : text + QStringLiteral(": ") + m_reason;
}
