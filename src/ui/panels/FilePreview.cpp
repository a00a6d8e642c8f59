/*
 * Works out a file's hover preview. build checks the two extension lists and confines the path to
 * the workspace. It then tries an image decode, rendering SVG and scaling bitmaps while they
 * decode, and falls back to a bounded, strict UTF-8 text read. Each reader reports failure through
 * what it returns: a null image or an Unreadable result.
 */
#include "ui/panels/FilePreview.h"

#include "common/Text.h"
#include "platform/RegularFile.h"
#include "ui/chat/ChatImageCache.h"
#include "ui/chat/ChatOpener.h"
#include "ui/chat/FileDisplay.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QStringList>
#include <QSvgRenderer>

namespace FilePreview {

namespace {

// An SVG is a text file; anything larger than this is not drawn in a preview.
constexpr qsizetype kMaxSvgBytes = 8 * 1024 * 1024;

// The box fit is in logical pixels and the ratio turns it into device pixels, so at ratio 2 the
// decoded picture has twice the fitted width and height.
QSize targetSize(const QSize &natural, qreal ratio)
{
    return ChatImageCache::fitted(natural, kImageBox) * ratio;
}

QImage readSvg(QFile &file, qreal ratio)
{
    // Reading one byte past the limit tells an 8 MiB file, which is accepted, from a longer one,
    // which is refused.
    const QByteArray bytes = file.read(kMaxSvgBytes + 1);
    if (bytes.size() > kMaxSvgBytes)
        return {};
    QSvgRenderer renderer(bytes);
    if (!renderer.isValid() || renderer.defaultSize().isEmpty())
        return {};
    QImage image(targetSize(renderer.defaultSize(), ratio), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    image.setDevicePixelRatio(ratio);
    return image;
}

QImage readBitmap(QFile &file, qreal ratio)
{
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    QSize natural = reader.size();
    if (!natural.isValid())
        return {};
    // With auto-transform on, the reader rotates the picture only after decoding. So the box is
    // fitted against the upright size, and the result is turned back to the stored orientation for
    // setScaledSize: a photo stored as 4000×3000 with a quarter-turn tag is fitted as 3000×4000.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        natural.transpose();
    QSize scaled = targetSize(natural, ratio);
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        scaled.transpose();
    // Decoded straight to the size it is shown at where the format allows it.
    reader.setScaledSize(scaled);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    image.setDevicePixelRatio(ratio);
    return image;
}

QImage readImage(const QString &path, const QString &extension, qreal ratio)
{
    QFile file;
    if (!openRegularFile(file, path))
        return {};
    return extension == QLatin1String("svg") ? readSvg(file, ratio) : readBitmap(file, ratio);
}

Content readText(const QString &path)
{
    Content content;
    // Starting as Unreadable makes every early return below report an unreadable file, whether it
    // comes from a failed open, a read error or invalid UTF-8.
    content.kind = Content::Kind::Unreadable;
    QFile file;
    if (!openRegularFile(file, path))
        return content;
    QByteArray bytes;
    int breaks = 0;
    bool cutAtLine = false;
    // Chunks of at most 16 KiB never overshoot 64 KiB, and `breaks` counts across chunks. With 40
    // lines of 10 bytes each, the 30th break sits at offset 299, so 299 bytes (30 lines without
    // their last break) are kept and marked truncated.
    while (bytes.size() < kMaxTextBytes && !cutAtLine) {
        const QByteArray chunk = file.read(qMin<qsizetype>(16 * 1024, kMaxTextBytes - bytes.size()));
        if (file.error() != QFileDevice::NoError)
            return content;
        if (chunk.isEmpty())
            break;
        qsizetype keep = chunk.size();
        for (qsizetype at = chunk.indexOf('\n'); at >= 0; at = chunk.indexOf('\n', at + 1)) {
            if (++breaks == kMaxLines) {
                // A 31st line follows this break, even when it is empty.
                keep = at;
                cutAtLine = true;
                break;
            }
        }
        bytes.append(chunk.left(keep));
    }
    bool cutAtBytes = false;
    // At the byte limit, one more readable byte decides truncation, so a file of exactly 64 KiB
    // counts as complete.
    if (!cutAtLine && bytes.size() >= kMaxTextBytes) {
        char next = 0;
        cutAtBytes = file.read(&next, 1) == 1;
    }
    // Only a byte cut can split a multi-byte character, so only then is a partial character at the
    // end allowed. A line cut ends just before a newline byte, which never occurs inside a UTF-8
    // sequence.
    const std::optional<QString> text = cutAtBytes ? Text::strictUtf8Prefix(bytes) : Text::strictUtf8(bytes);
    if (!text)
        return content;
    content.kind = Content::Kind::Text;
    content.text = *text;
    content.truncated = cutAtLine || cutAtBytes;
    return content;
}

} // namespace

bool isImageExtension(const QString &extension)
{
    static const QStringList extensions {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
        QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("tiff"),
        QStringLiteral("bmp"), QStringLiteral("svg")};
    return extensions.contains(extension);
}

bool isTextExtension(const QString &extension)
{
    static const QStringList extensions {QStringLiteral("swift"), QStringLiteral("py"), QStringLiteral("js"),
        QStringLiteral("ts"), QStringLiteral("rb"), QStringLiteral("go"), QStringLiteral("rs"),
        QStringLiteral("c"), QStringLiteral("cpp"), QStringLiteral("h"), QStringLiteral("java"),
        QStringLiteral("kt"), QStringLiteral("txt"), QStringLiteral("md"), QStringLiteral("log"),
        QStringLiteral("csv"), QStringLiteral("json"), QStringLiteral("yaml"), QStringLiteral("yml"),
        QStringLiteral("toml"), QStringLiteral("xml"), QStringLiteral("html"), QStringLiteral("css"),
        QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("zsh"), QStringLiteral("conf"),
        QStringLiteral("cfg"), QStringLiteral("ini"), QStringLiteral("env")};
    return extensions.contains(extension);
}

Content build(
    const QString &path, const QString &fileName, const QString &workspacePath, qreal devicePixelRatio)
{
    const QString extension = FileDisplay::extensionOf(fileName);
    // Any other extension gets the default Content, which is Unsupported.
    if (!isImageExtension(extension) && !isTextExtension(extension))
        return {};
    // A link an agent left must not show a file from elsewhere (a key beside the workspace): it
    // reads as a file that is gone.
    const QString resolved = ChatOpener::resolveInside(path, {workspacePath});
    // A refused path reads like a missing file: Unreadable for a text extension, the default
    // Unsupported for an image one.
    if (resolved.isEmpty()) {
        Content refused;
        if (isTextExtension(extension))
            refused.kind = Content::Kind::Unreadable;
        return refused;
    }
    if (isImageExtension(extension)) {
        Content content;
        content.image = readImage(resolved, extension, devicePixelRatio);
        if (!content.image.isNull()) {
            content.kind = Content::Kind::Image;
            return content;
        }
    }
    // No extension is in both lists, so an image that fails to decode ends as Unsupported rather
    // than being read as text.
    if (isTextExtension(extension))
        return readText(resolved);
    return {};
}

} // namespace FilePreview
