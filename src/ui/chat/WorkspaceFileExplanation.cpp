#include "ui/chat/WorkspaceFileExplanation.h"

#include "common/Text.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace WorkspaceFileExplanation {

namespace {

// The number of bytes at the end of `bytes` that form an incomplete UTF-8 sequence (0 when the
// last sequence is complete or the tail is not a sequence start at all).
qsizetype incompleteTail(const QByteArray &bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for the lead
        qsizetype needed = 0;
        if ((byte & 0xE0) == 0xC0)
            needed = 2;
        else if ((byte & 0xF0) == 0xE0)
            needed = 3;
        else if ((byte & 0xF8) == 0xF0)
            needed = 4;
        return needed > back ? back : 0;
    }
    return 0;
}

} // namespace

std::optional<QString> excerpt(QByteArray bytes, bool truncated)
{
    if (truncated)
        bytes.chop(incompleteTail(bytes));
    const std::optional<QString> text = Text::strictUtf8(bytes);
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
    // Opened without blocking and checked on the open descriptor, so a pipe or device put in
    // place of the file is never read and cannot stall the screen.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    // One byte past the limit tells whether the text goes on.
    QByteArray bytes = file.read(kMaxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    const bool truncated = bytes.size() > kMaxBytes;
    if (truncated)
        bytes.truncate(kMaxBytes);
    return excerpt(std::move(bytes), truncated);
}

QString prompt(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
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
