#pragma once

#include <QImage>
#include <QPointF>
#include <QSizeF>

// The avatar editor's crop: the source is shown so that at scale 1 its shorter side spans a
// circle 240 px across, shifted by `offset` (px, Qt's top-left origin, y growing downwards) and
// zoomed about its own centre by `scale`. The result is what shows inside that circle, scaled
// to 256 × 256, transparent outside the inscribed circle and wherever the image does not reach.
// Pixel sizes throughout; the device pixel ratio plays no part.
namespace CircularAvatar {

inline constexpr int kCropSize = 240;
inline constexpr int kOutputSide = 256;

// The source's size at scale 1: its shorter side spans the crop circle, its aspect kept.
QSizeF baseSize(const QSize &source);

} // namespace CircularAvatar

// A 256 × 256 premultiplied ARGB image; a null source gives a fully transparent one.
QImage renderCircularAvatar(const QImage &source, double scale, QPointF offset);
