/*
 * Renders the avatar editor's crop into the fixed output square. baseSize sizes the source so its
 * shorter side spans the crop circle. renderCircularAvatar scales that size about its centre,
 * shifts it by the offset, maps crop coordinates onto the output and clips to the inscribed
 * circle.
 */
#include "ui/agents/CircularAvatar.h"

#include <QPainter>
#include <QPainterPath>

QSizeF CircularAvatar::baseSize(const QSize &source)
{
    // A zero or negative side gives an empty size, and this also keeps the division below from
    // using a zero height.
    if (source.width() <= 0 || source.height() <= 0)
        return {};
    const double aspect = double(source.width()) / double(source.height());
    // Example: a 400 × 200 source has aspect 2 and becomes 480 × 240; a 200 × 400 source has
    // aspect 0.5 and becomes 240 × 480.
    return aspect > 1.0 ? QSizeF(aspect * kCropSize, kCropSize) : QSizeF(kCropSize, kCropSize / aspect);
}

QImage renderCircularAvatar(const QImage &source, double scale, QPointF offset)
{
    using namespace CircularAvatar;
    QImage output(kOutputSide, kOutputSide, QImage::Format_ARGB32_Premultiplied);
    output.fill(Qt::transparent);
    if (source.isNull() || source.width() <= 0 || source.height() <= 0)
        return output;

    const QSizeF base = baseSize(source.size());
    const double w = base.width() * scale;
    const double h = base.height() * scale;
    // The scaled image is centred in the crop square and then shifted. For example, a 480 × 240
    // base at scale 2 is 960 × 480, so left is (240 − 960) / 2 + offset.x, which is −360 +
    // offset.x.
    const double left = (kCropSize - w) / 2.0 + offset.x();
    const double top = (kCropSize - h) / 2.0 + offset.y();
    // k is 256 / 240 and turns crop coordinates into output pixels, so every coordinate of the
    // target rectangle is multiplied by it.
    const double k = double(kOutputSide) / kCropSize;

    QPainter painter(&output);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, kOutputSide, kOutputSide));
    painter.setClipPath(circle);
    painter.drawImage(QRectF(k * left, k * top, k * w, k * h), source, QRectF(source.rect()));
    painter.end();
    return output;
}
