/*
 * Turns attached file paths into a prompt section. Files that read as strict UTF-8 within 50,000
 * characters are inlined between start and end markers; others are listed by name with their size,
 * or marked unreadable. The sandbox variant first copies each file into the working folder under
 * its sanitized name and tells the tool its relative path. Every file name passes through
 * promptSafeName before it enters the prompt.
 */
#include "runner/AttachmentText.h"

#include "common/Text.h"
#include "platform/PrivateFile.h"
#include "runner/RunnerLog.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace {

// Counted in grapheme clusters, not bytes or UTF-16 units.
constexpr qsizetype kMaxInlineCharacters = 50000;

// The file's text when it is UTF-8 of at most the inline limit.
std::optional<QString> inlineText(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened is not inlined, so the caller falls back to listing it.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A file larger than four bytes per character cannot pass the limit.
    if (file.size() > kMaxInlineCharacters * 4 * 4)
        return std::nullopt;
    const auto text = Text::strictUtf8(file.readAll());
    if (!text || Text::graphemeCount(*text) > kMaxInlineCharacters)
        return std::nullopt;
    return text;
}

QString fileName(const QString &path)
{
    return AttachmentText::promptSafeName(QFileInfo(path).fileName());
}

} // namespace

namespace AttachmentText {

QString promptSafeName(const QString &name)
{
    // Control characters and line or paragraph separators become underscores so a name cannot
    // break a marker line: "a\nb.txt" gives "a_b.txt".
    QString safe = name;
    for (QChar &c : safe) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph)
            c = QLatin1Char('_');
    }
    return safe;
}

QString sizeText(qint64 bytes)
{
    // Uses the current locale, one decimal and SI units: 1500 bytes gives "1.5 kB" in an English
    // locale.
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString attachmentSection(const QStringList &paths)
{
    // No attachments give an empty string, so callers can add nothing.
    if (paths.isEmpty())
        return {};
    QStringList parts;
    for (const QString &path : paths) {
        const QString name = fileName(path);
        if (const auto text = inlineText(path)) {
            parts.append(QStringLiteral("--- ") + name + QStringLiteral(" ---\n") + *text
                + QStringLiteral("\n--- end of ") + name + QStringLiteral(" ---"));
            continue;
        }
        const QFileInfo info(path);
        // A file that exists but cannot be inlined is listed with its size; a missing one is
        // marked unreadable.
        if (info.exists())
            parts.append(QStringLiteral("[添付ファイル: ") + name + QStringLiteral(" (")
                + sizeText(info.size()) + QStringLiteral(") — バイナリのため内容は省略]"));
        else
            parts.append(QStringLiteral("[添付ファイル: ") + name + QStringLiteral(" — 読み込み不可]"));
    }
    return QStringLiteral("## 添付ファイル\n\n") + parts.join(QStringLiteral("\n\n"));
}

QString sandboxAttachmentSection(const QStringList &paths, const QString &workingFolder)
{
    if (paths.isEmpty())
        return {};
    QStringList parts;
    for (const QString &path : paths) {
        const QString name = fileName(path);
        const QString destination = workingFolder + QLatin1Char('/') + name;
        // Removed first so the copy can write it; a later attachment with the same base name
        // replaces an earlier one.
        QFile::remove(destination);
        QString error;
        // A failed copy is logged and listed, and not inlined even when the text is readable.
        if (!PrivateFile::copy(path, destination, &error)) {
            qCCritical(lcAgentRunner).noquote()
                << QStringLiteral("Failed to copy attachment to sandbox: %1").arg(error);
            parts.append(QStringLiteral("[添付ファイル: ") + name
                + QStringLiteral(" — サンドボックスへのコピー失敗]"));
            continue;
        }
        if (const auto text = inlineText(path)) {
            parts.append(QStringLiteral("--- ") + name
                + QStringLiteral(" (カレントディレクトリに配置済み: ./") + name + QStringLiteral(") ---\n")
                + *text + QStringLiteral("\n--- end of ") + name + QStringLiteral(" ---"));
            continue;
        }
        const QFileInfo info(path);
        // The size reads "不明" when the source no longer exists after the copy.
        const QString size = info.exists() ? sizeText(info.size()) : QStringLiteral("不明");
        parts.append(QStringLiteral("[添付ファイル: ") + name + QStringLiteral(" (") + size
            + QStringLiteral(") — カレントディレクトリに配置済み: ./") + name + QLatin1Char(']'));
    }
    return QStringLiteral("## 添付ファイル\n\n") + parts.join(QStringLiteral("\n\n"));
}

} // namespace AttachmentText
