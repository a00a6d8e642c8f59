/*
 * Builds the message that asks agents to explain a workspace file, with a bounded UTF-8 excerpt
 * attached. prompt calls readExcerpt, which reads at most one byte past kMaxBytes; excerpt then
 * decodes the bytes and cuts them at whole grapheme clusters. Any failure just leaves the excerpt
 * out.
 */
#include "ui/chat/WorkspaceFileExplanation.h"

#include "common/PathText.h"
#include "common/Text.h"
#include "platform/RegularFile.h"

#include <QFile>

namespace WorkspaceFileExplanation {

std::optional<QString> excerpt(QByteArray bytes, bool truncated)
{
    // Only a cut read may end in the middle of a sequence, so the prefix decode is allowed only
    // then.
    const std::optional<QString> text = truncated ? Text::strictUtf8Prefix(bytes) : Text::strictUtf8(bytes);
    if (!text)
        return std::nullopt;
    qsizetype keep = kMaxCharacters;
    if (truncated) {
        // The last cluster may continue past the limit (a combining mark, a joined emoji).
        keep = qMin(keep, qMax<qsizetype>(0, Text::graphemeCount(*text) - 1));
    }
    return Text::graphemePrefix(*text, keep);
}

std::optional<QString> readExcerpt(const QString &path)
{
    QFile file;
    if (!openRegularFile(file, path))
        return std::nullopt;
    // One byte past the limit tells whether the text goes on.
    QByteArray bytes = file.read(kMaxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    // A file of exactly kMaxBytes bytes is read whole and is not treated as cut.
    const bool truncated = bytes.size() > kMaxBytes;
    if (truncated)
        bytes.truncate(kMaxBytes);
    return excerpt(std::move(bytes), truncated);
}

QString prompt(const QString &path)
{
    const QString name = PathText::lastPathComponent(path);
    QString result = QStringLiteral("ワークスペースファイル「") + name
        + QStringLiteral("」の内容を説明してください。このファイルが会話の中でどのような経緯で作成されたかも"
                         "含めて要約してください。");
    if (const std::optional<QString> text = readExcerpt(path)) {
        result += QStringLiteral("\n\n--- ") + name + QStringLiteral(" ---\n") + *text
            + QStringLiteral("\n--- end of ") + name + QStringLiteral(" ---");
    }
    return result;
}

} // namespace WorkspaceFileExplanation
