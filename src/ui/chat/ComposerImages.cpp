/*
 * Turns clipboard or drag data into PNG bytes and makes small PNG previews, either from encoded
 * bytes held in memory or from an image file on disk. Both preview paths build a QImageReader and
 * hand it to thumbnailFrom, which decodes and shrinks the image. Every result passes through
 * encodePng at the end. Any failure gives nullopt rather than empty bytes.
 */
#include "ui/chat/ComposerImages.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QSet>

namespace {

// Longest side of a preview in pixels, used both for the reader's scaled decode and for the
// fallback scaling after it.
constexpr int kThumbnailSide = 64;

// Gives nothing for a null image or a failed save, so callers never receive empty PNG bytes.
std::optional<QByteArray> encodePng(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

// Reads through QImageReader so that large pictures decode at preview size, turned upright.
std::optional<QByteArray> thumbnailFrom(QImageReader &reader)
{
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Scaling is requested only when the reader knows the size up front and it is too big: 640x480
    // gives a scaled size of 64x48, which keeps the aspect ratio.
    if (size.isValid() && (size.width() > kThumbnailSide || size.height() > kThumbnailSide))
        reader.setScaledSize(size.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Catches images whose size the reader could not tell before decoding, so the 64 px limit
    // still holds.
    if (image.width() > kThumbnailSide || image.height() > kThumbnailSide)
        image = image.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return encodePng(image);
}

} // namespace

namespace ComposerImages {

std::optional<QByteArray> pngFrom(const QMimeData &data)
{
    const QString png = QStringLiteral("image/png");
    // The bytes come back unchanged only if they decode; if they don't, the loop below tries the
    // other image formats.
    if (data.hasFormat(png)) {
        const QByteArray bytes = data.data(png);
        if (!QImage::fromData(bytes).isNull())
            return bytes;
    }
    // Formats are tried in the order data.formats() lists them, and "image/png" is skipped because
    // it has already been tried.
    for (const QString &format : data.formats()) {
        if (!format.startsWith(QLatin1String("image/")) || format == png)
            continue;
        if (auto encoded = encodePng(QImage::fromData(data.data(format))))
            return encoded;
    }
    // Qt's own image data (an image placed on the clipboard by this or another Qt program).
    if (data.hasImage())
        return encodePng(qvariant_cast<QImage>(data.imageData()));
    return std::nullopt;
}

std::optional<QByteArray> thumbnailOfImageData(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return thumbnailFrom(reader);
}

std::optional<QByteArray> thumbnailOfFile(const QString &path)
{
    static const QSet<QString> imageExtensions {QStringLiteral("png"), QStringLiteral("jpg"),
        QStringLiteral("jpeg"), QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("bmp"),
        QStringLiteral("tiff")};
    // The file is opened only for a listed extension, compared in lower case, so "Photo.JPG"
    // passes and "notes.txt" is never read.
    if (!imageExtensions.contains(QFileInfo(path).suffix().toLower()))
        return std::nullopt;
    QImageReader reader(path);
    return thumbnailFrom(reader);
}

} // namespace ComposerImages
