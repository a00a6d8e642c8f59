/*
 * Renders an SVG file in one colour at any requested size and keeps each result in the shared
 * pixmap cache. pixmap and paint both go through scaledPixmap: pixmap passes a scale of 1, and
 * paint passes the device pixel ratio of the painter's device. scaledPixmap resolves the colour
 * through colour() on every call and builds a cache key from the path, the colour, the pixel size
 * and the scale. On a cache miss it renders the drawing parsed by Icons and replaces every pixel's
 * colour with the tint. clone copies the path and the tint, so a copied icon keeps the same colour
 * rule.
 */
#include "ui/common/TintedSvgIconEngine.h"

#include "ui/common/Icons.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

TintedSvgIconEngine::TintedSvgIconEngine(QString resourcePath, Tint tint)
    : m_path(std::move(resourcePath))
    , m_tint(std::move(tint))
{
}

QColor TintedSvgIconEngine::colour() const
{
    // A token is looked up in the current theme on every call; because the colour is part of the
    // cache key, a theme switch simply misses the old entries.
    if (const auto *token = std::get_if<ColorToken>(&m_tint))
        return ThemeColors::current(*token);
    if (const auto *fixed = std::get_if<QColor>(&m_tint))
        return *fixed;
    // The monostate case falls through to the application palette's text colour as it is at call
    // time.
    return QGuiApplication::palette().color(QPalette::WindowText);
}

QPixmap TintedSvgIconEngine::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale)
{
    // Device pixels, for example a 16x16 request at scale 2 gives 32x32.
    const QSize pixels = (QSizeF(size) * scale).toSize();
    QColor tint = colour();
    // A disabled icon keeps 40 % of the tint's alpha, so an opaque tint drops to 0.4. Enabled and
    // disabled forms therefore get different keys. The State argument is ignored, so on and off
    // render the same.
    if (mode == QIcon::Disabled)
        tint.setAlphaF(tint.alphaF() * 0.4);
    // Each drawing is drawn once per colour and size, however many views show it and however
    // often they repaint.
    const QString cacheKey = QStringLiteral("colloquin.icon|%1|%2|%3x%4|%5")
                                 .arg(m_path)
                                 .arg(tint.rgba(), 0, 16)
                                 .arg(pixels.width())
                                 .arg(pixels.height())
                                 .arg(scale);
    QPixmap cached;
    if (QPixmapCache::find(cacheKey, &cached))
        return cached;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // A zero width or height returns a transparent empty pixmap without touching the renderer or
    // the cache.
    if (pixels.isEmpty())
        return QPixmap::fromImage(image);
    QSvgRenderer &renderer = Icons::parsedDrawing(m_path);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Keep the drawing's aspect ratio, centred.
        QSizeF drawn = renderer.defaultSize();
        // For example, a 24x12 default size fitted into 32x32 becomes 32x16 and is placed at y
        // offset 8.
        drawn.scale(QSizeF(pixels), Qt::KeepAspectRatio);
        const QRectF target(
            QPointF((pixels.width() - drawn.width()) / 2, (pixels.height() - drawn.height()) / 2), drawn);
        renderer.render(&painter, target);
    }
    // The drawings are black with white cut-outs (the cross in a filled circle): black becomes
    // the tint, white becomes transparent.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            const int alpha = qAlpha(pixel);
            if (alpha == 0)
                continue;
            // Un-premultiply is not needed: the format is straight ARGB32 after the conversion.
            const int ink = 255 - qGray(pixel);
            // Coverage times ink times the tint's alpha, each divided back to 0–255. For example,
            // alpha 255, gray 0 and tint alpha 102 give 102, while a white pixel gives 0.
            const int a = alpha * ink / 255 * tint.alpha() / 255;
            line[x] = qRgba(tint.red(), tint.green(), tint.blue(), a);
        }
    }
    // With the ratio set, a 32-pixel image lays out as 16 logical pixels.
    image.setDevicePixelRatio(scale);
    const QPixmap drawn = QPixmap::fromImage(image);
    QPixmapCache::insert(cacheKey, drawn);
    return drawn;
}

QPixmap TintedSvgIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

void TintedSvgIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    // A painter without a device falls back to scale 1.
    const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, scale));
}

QIconEngine *TintedSvgIconEngine::clone() const
{
    return new TintedSvgIconEngine(m_path, m_tint);
}

QString TintedSvgIconEngine::key() const
{
    return QStringLiteral("TintedSvgIconEngine");
}

bool TintedSvgIconEngine::isNull()
{
    // Only the existence of the file is checked, not whether it parses.
    return !QFile::exists(m_path);
}
