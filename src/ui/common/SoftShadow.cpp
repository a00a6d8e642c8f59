/*
 * Paints a blurred copy of a path as a soft shadow. The shape's coverage is rendered into an
 * offscreen image the size of its bounds plus a margin, at the device's pixel ratio. Its alpha is
 * then blurred in place by three row-and-column passes of boxBlur, which works on a flat int
 * buffer one line at a time. Each pixel is recoloured in the shadow colour, scaled by that alpha,
 * and the image is drawn shifted by the offset.
 */
#include "ui/common/SoftShadow.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>
#include <vector>

namespace {

// One pass of a running-sum box blur of width 2r+1 along rows or columns; outside is clear.
void boxBlur(std::vector<int> &alpha, int width, int height, int r, bool alongRows)
{
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    const int stride = alongRows ? 1 : width;
    const int window = 2 * r + 1;
    // Each line is copied out first because the running sum still needs original values at i + r
    // after earlier positions have been overwritten.
    std::vector<int> line(length);
    for (int l = 0; l < lines; ++l) {
        const int start = alongRows ? l * width : l;
        for (int i = 0; i < length; ++i)
            line[i] = alpha[start + i * stride];
        int sum = 0;
        // Primes the sum with the first r samples, so that adding line[r] at i = 0 makes the
        // window [0, r]. For r = 1 and the line {0, 255, 0}, every output is 255 / 3 = 85.
        for (int i = 0; i < r && i < length; ++i)
            sum += line[i];
        for (int i = 0; i < length; ++i) {
            if (i + r < length)
                sum += line[i + r];
            if (i - r - 1 >= 0)
                sum -= line[i - r - 1];
            // Dividing by the full window, not by the samples in range, makes edges fade as if the
            // outside were transparent; integer division truncates.
            alpha[start + i * stride] = sum / window;
        }
    }
}

} // namespace

namespace SoftShadow {

void paint(
    QPainter &painter, const QPainterPath &shape, const QColor &colour, qreal radius, const QPointF &offset)
{
    // An empty shape or a fully transparent colour would draw nothing visible.
    if (shape.isEmpty() || colour.alpha() == 0)
        return;
    // A painter without a device falls back to a ratio of 1.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Three passes spread up to 3 * box device pixels, with box about radius * ratio / 2, which is
    // 1.5 * radius logical pixels; for radius 8 the margin is 13.
    const int margin = int(std::ceil(radius * 1.5)) + 1;
    const QRect bounds = shape.boundingRect().toAlignedRect().adjusted(-margin, -margin, margin, margin);
    // For example, bounds of 100 x 40 at ratio 2 give a 200 x 80 image.
    const QSize pixels = (QSizeF(bounds.size()) * ratio).toSize();
    if (pixels.isEmpty())
        return;

    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // This is scoped so the mask painter has finished before the pixels are read back.
        QPainter mask(&image);
        mask.setRenderHint(QPainter::Antialiasing);
        mask.scale(ratio, ratio);
        // The scale comes first, so the translation is in logical units and the bounds' top-left
        // lands at the image origin.
        mask.translate(-bounds.topLeft());
        // The fill colour is irrelevant: only the antialiased coverage in the alpha channel is
        // used.
        mask.fillPath(shape, Qt::black);
    }

    const int width = image.width();
    const int height = image.height();
    // The size_t product keeps a large image's pixel count from overflowing int.
    std::vector<int> alpha(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[size_t(y) * width + x] = qAlpha(row[x]);
    }
    // Three box passes each way approach a Gaussian whose deviation is about radius / 2.
    const int box = qMax(1, int(std::lround(radius * ratio / 2)));
    // Row and column passes alternate; box is at least 1, so even radius 0 blurs with a 3-wide
    // window.
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, width, height, box, true);
        boxBlur(alpha, width, height, box, false);
    }

    const int strength = colour.alpha();
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Coverage 255 with a colour alpha of 38 gives 38; coverage 128 gives 128 * 38 / 255 =
            // 19.
            const int a = alpha[size_t(y) * width + x] * strength / 255;
            // The image format is premultiplied, so each pixel must be premultiplied too.
            row[x] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), a));
        }
    }
    // This makes drawImage draw the image at its logical size, not its device size.
    image.setDevicePixelRatio(ratio);
    // The offset is applied only here, so the blur itself is the same for any offset.
    painter.drawImage(QPointF(bounds.topLeft()) + offset, image);
}

} // namespace SoftShadow
