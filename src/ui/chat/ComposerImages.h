#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QMimeData;

// Image handling of the composer's attachments: what clipboard or drag data holds as an image,
// and the small previews shown in the attachment chips. The previews may be made on any thread.
namespace ComposerImages {

// The image in `data` as PNG bytes: "image/png" bytes as they came when they decode, else the
// first other image Qt decodes (any "image/…" format or Qt's own image data), re-encoded as
// PNG, so that the name "….png", the stored type and the bytes agree. Nothing without one.
std::optional<QByteArray> pngFrom(const QMimeData &data);

// A PNG preview (at most 64 px a side) of encoded image bytes; nothing when they do not decode.
std::optional<QByteArray> thumbnailOfImageData(const QByteArray &bytes);

// The preview of a local file: only for the extensions png, jpg, jpeg, gif, webp, bmp and tiff
// (any case), and only when the file decodes; nothing otherwise.
std::optional<QByteArray> thumbnailOfFile(const QString &path);

} // namespace ComposerImages
