/*
 * Checks, decodes, shrinks and stores picked images as custom avatar files, and turns stored names
 * back into paths. readCheckedImage refuses what it can before decoding. importCustomImage adds a
 * downscale and hands the image to writeImage, which writeCustomPng also uses.
 * importCustomImageAsync runs that same import on a QtConcurrent worker, where an Outcome carries
 * any AvatarImportError back across the future so the awaiting coroutine can rethrow it.
 */
#include "ui/agents/AvatarFiles.h"

#include "common/Id.h"
#include "platform/AppPaths.h"
#include "platform/PrivateFile.h"
#include "platform/PrivateFolder.h"
#include "ui/agents/AvatarImportError.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QtConcurrent>

#include <optional>

namespace AvatarFiles {

namespace {

// Qt refuses to decode past 256 MB by default, which an 8192 × 8192 ARGB image just reaches.
constexpr int kAllocationLimitMb = 320;

// What a worker-thread import ends with: a file name on success, otherwise the error that stopped
// it.
struct Outcome
{
    QString fileName;
    std::optional<AvatarImportError> error;
};

// Maps a lower-cased extension to the Qt format name its content must have; any other extension
// gives the empty array, which readCheckedImage refuses.
QByteArray expectedFormat(const QString &extension)
{
    if (extension == QLatin1String("png"))
        return "png";
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"))
        return "jpeg";
    return {};
}

QString writeImage(const QImage &image, const QByteArray &format, const QString &extension)
{
    const QString dir = folder();
    if (!PrivateFolder::makePath(dir))
        throw AvatarImportError(AvatarImportError::Kind::writeFailed, dir);
    const QString name = newId() + QLatin1Char('.') + extension;
    // QSaveFile writes to a temporary file and only replaces the target on commit, so a write that
    // fails part-way leaves no partial avatar in the folder.
    QSaveFile file(dir + QLatin1Char('/') + name);
    if (!PrivateFile::open(file))
        throw AvatarImportError(AvatarImportError::Kind::writeFailed, file.errorString());
    QImageWriter writer(&file, format);
    if (format == "jpeg")
        writer.setQuality(90);
    if (!writer.write(image)) {
        // Drops the temporary file; without this the later commit could still store a broken
        // image.
        file.cancelWriting();
        throw AvatarImportError(AvatarImportError::Kind::writeFailed, writer.errorString());
    }
    if (!file.commit())
        throw AvatarImportError(AvatarImportError::Kind::writeFailed, file.errorString());
    return name;
}

Outcome importCaptured(const QString &sourcePath)
{
    try {
        // Only AvatarImportError is captured; it travels inside the Outcome instead of being
        // thrown on the worker.
        return {importCustomImage(sourcePath), std::nullopt};
    } catch (const AvatarImportError &error) {
        return {QString(), error};
    }
}

QFuture<Outcome> startImport(const QString &sourcePath)
{
    return QtConcurrent::run(importCaptured, sourcePath);
}

} // namespace

QString folder()
{
    return AppPaths::dataFolder() + QStringLiteral("/avatars");
}

QString customImagePath(const QString &fileName)
{
    // Only bare names pass: "../x.png" and "a\b.png" give the empty text, while "ab.png" gives
    // folder() + "/ab.png".
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String("..")
        || fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')))
        return {};
    return folder() + QLatin1Char('/') + fileName;
}

QImage readCheckedImage(const QString &sourcePath, QByteArray *format)
{
    using Kind = AvatarImportError::Kind;
    const QFileInfo info(sourcePath);
    // Lower-casing makes "Photo.JPG" give "jpg", so expected is "jpeg".
    const QByteArray expected = expectedFormat(info.suffix().toLower());
    if (expected.isEmpty())
        throw AvatarImportError(Kind::unreadable, QStringLiteral("PNG or JPEG only"));
    if (!info.isFile() || !info.isReadable())
        throw AvatarImportError(Kind::unreadable, QStringLiteral("File not found"));
    // The byte cap is checked from the file info, before any reading.
    if (info.size() > kMaxSourceBytes)
        throw AvatarImportError(Kind::tooLarge);

    // Set before every read; the limit is global to QImageReader, so it also applies to other
    // readers in the process.
    QImageReader::setAllocationLimit(kAllocationLimitMb);
    QImageReader reader(sourcePath);
    // The format comes from the bytes, not the name: a PNG renamed to .jpg reports "png" and is
    // refused as "The content is not JPEG".
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    if (reader.format() != expected)
        throw AvatarImportError(Kind::unreadable,
            QStringLiteral("The content is not %1").arg(QString::fromLatin1(expected).toUpper()));
    // Header size only, so a 10000-px image is refused without being decoded.
    const QSize header = reader.size();
    if (header.width() > kMaxSourceSide || header.height() > kMaxSourceSide)
        throw AvatarImportError(Kind::tooLarge);
    QImage image = reader.read();
    if (image.isNull())
        throw AvatarImportError(Kind::unreadable, reader.errorString());
    if (format)
        *format = expected;
    return image;
}

QString importCustomImage(const QString &sourcePath)
{
    QByteArray format;
    QImage image = readCheckedImage(sourcePath, &format);
    // Scales by the longer side: 4000 × 3000 becomes 1024 × 768, while 800 × 600 is left as it is.
    if (std::max(image.width(), image.height()) > kMaxStoredSide)
        image = image.scaled(kMaxStoredSide, kMaxStoredSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The source's own lower-cased suffix, so a ".jpeg" source is stored as ".jpeg" and a ".jpg"
    // source as ".jpg".
    return writeImage(image, format, QFileInfo(sourcePath).suffix().toLower());
}

QCoro::Task<QString> importCustomImageAsync(QString sourcePath)
{
    QFuture<Outcome> future = startImport(sourcePath);
    Outcome outcome = co_await future;
    // Rethrows the worker's error in the awaiting coroutine, so callers catch it as if the import
    // had run inline.
    if (outcome.error)
        throw *outcome.error;
    co_return outcome.fileName;
}

QString writeCustomPng(const QImage &image)
{
    return writeImage(image, "png", QStringLiteral("png"));
}

} // namespace AvatarFiles
