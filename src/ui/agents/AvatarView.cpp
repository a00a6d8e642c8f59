/*
 * Draws avatars as circles and caches the results at two levels. content decodes a preset SVG or a
 * custom file into a square of the requested side and caches it by path, size and side; for files,
 * the key also includes modification time. render takes that picture, paints the avatar's
 * background colour and the picture inside a circle, and caches the finished image by the
 * picture's cache key, colour and side. paint and paintEvent scale a render to the device pixel
 * ratio.
 */
#include "ui/agents/AvatarView.h"

#include "ui/agents/AvatarFiles.h"

#include <QCache>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <cmath>

namespace {

// presetPath turns id "x" into ":/colloquin/avatars/avatar-x.svg".
constexpr char kPresetFolder[] = ":/colloquin/avatars/avatar-";
// The cache cost is bytes, so this holds about 32 MB of decoded squares; least-recently used
// entries go first.
constexpr int kCacheBytes = 32 * 1024 * 1024;

// Counts cache misses that reach decodeCovering, read back through decodeCount.
int s_decodes = 0;

QCache<QString, QImage> &cache()
{
    static QCache<QString, QImage> images(kCacheBytes);
    return images;
}

QString presetPath(const QString &id)
{
    return QString::fromLatin1(kPresetFolder) + id + QStringLiteral(".svg");
}

// A square picture of `side` pixels, the content scaled to cover it. Null when nothing decodes.
QImage decodeCovering(const QString &path, int side)
{
    if (path.endsWith(QStringLiteral(".svg"))) {
        QSvgRenderer renderer(path);
        if (!renderer.isValid())
            return {};
        // The SVG is rendered into the whole square on a transparent background.
        QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter painter(&out);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, side, side));
        return out;
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && !full.isEmpty()) {
        // Decode no larger than needed: the shorter side down to `side` (JPEG decodes scaled).
        const qreal k = qreal(side) / qMin(full.width(), full.height());
        if (k < 1.0)
            reader.setScaledSize(QSize(
                qMax(side, int(std::ceil(full.width() * k))), qMax(side, int(std::ceil(full.height() * k)))));
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Expanding keeps the aspect ratio and covers the square. The centre crop then cuts 134 × 100
    // down to x = 17, 100 × 100.
    image = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect centre((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    return image.copy(centre).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Finished circles, by picture, colour and side.
QCache<QString, QImage> &finishedCache()
{
    static QCache<QString, QImage> images(4 * 1024 * 1024);
    return images;
}

// The content square, cached by path, modification time, byte size and side.
QImage content(const QString &path, int side)
{
    // Bundled pictures never change: only files on disk are looked at again.
    QString key;
    if (path.startsWith(QLatin1String(":/"))) {
        key = QStringLiteral("%1|%2").arg(path).arg(side);
    } else {
        const QFileInfo info(path);
        // A missing file returns null without being cached, so it is looked up again on the next
        // call.
        if (!info.exists())
            return {};
        // Because of mtime and size in the key, a rewritten file gets a new key and is decoded
        // again; the old entry stays until it is evicted.
        key = QStringLiteral("%1|%2|%3|%4")
                  .arg(path)
                  .arg(info.lastModified().toMSecsSinceEpoch())
                  .arg(info.size())
                  .arg(side);
    }
    if (const QImage *hit = cache().object(key))
        return *hit;
    // Counted before decoding, so failed decodes count as well.
    ++s_decodes;
    QImage image = decodeCovering(path, side);
    if (image.isNull()) {
        // A bundled name that has no picture stays without one; a file may still appear.
        if (path.startsWith(QLatin1String(":/")))
            cache().insert(key, new QImage, 1);
        return {};
    }
    cache().insert(key, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes()));
    return image;
}

} // namespace

AvatarView::AvatarView(AgentAvatar avatar, int size, QWidget *parent)
    : QWidget(parent)
    , m_avatar(std::move(avatar))
{
    setFixedSize(size, size);
}

void AvatarView::setAvatar(const AgentAvatar &avatar)
{
    if (avatar == m_avatar)
        return;
    m_avatar = avatar;
    update();
}

QImage AvatarView::render(const AgentAvatar &avatar, int side)
{
    // Clamped so that a side of zero or less still gives a 1-px image.
    side = qMax(1, side);
    QImage picture = pictureOf(avatar, side);
    // The finished circle, by picture and colour: lists draw the same few avatars many times.
    QCache<QString, QImage> &finished = finishedCache();
    // cacheKey() identifies the picture's data, so the same cached square in two colours gives two
    // entries.
    const QString key = QStringLiteral("%1|%2|%3").arg(picture.cacheKey()).arg(avatar.backgroundColorHex()).arg(side);
    if (const QImage *hit = finished.object(key))
        return *hit;
    QImage out = drawCircle(avatar, picture, side);
    finished.insert(key, new QImage(out), qMax<qsizetype>(1, out.sizeInBytes()));
    return out;
}

QImage AvatarView::pictureOf(const AgentAvatar &avatar, int side)
{
    QImage picture;
    if (avatar.isPreset()) {
        picture = content(presetPath(avatar.source().value), side);
    } else {
        // An empty path means the stored name was not a bare file name.
        const QString path = customImageURL(avatar.source().value);
        if (!path.isEmpty())
            picture = content(path, side);
        // A custom avatar whose file is missing or does not decode shows the default preset over
        // its colour.
        if (picture.isNull())
            picture = content(presetPath(QString::fromLatin1(AgentAvatar::kDefaultPresetId)), side);
    }
    return picture;
}

QImage AvatarView::drawCircle(const AgentAvatar &avatar, const QImage &picture, int side)
{
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, side, side));
    // Clipped to the circle, so both the fill and the square picture end at the circle's edge.
    painter.setClipPath(circle);
    painter.setPen(Qt::NoPen);
    // The avatar's colour is part of its data, not of the theme.
    painter.setBrush(QColor::fromString(avatar.backgroundColorHex()));
    painter.drawEllipse(QRectF(0, 0, side, side));
    if (!picture.isNull())
        painter.drawImage(QRect(0, 0, side, side), picture);
    return out;
}

void AvatarView::paint(QPainter &painter, const QRectF &rect, const AgentAvatar &avatar)
{
    const qreal side = qMin(rect.width(), rect.height());
    if (side <= 0)
        return;
    // Falls back to ratio 1 when the painter has no device.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rendered in device pixels: a 40-px side at ratio 1.5 asks for 60, and the ratio is then set
    // back on the image so it draws at 40.
    QImage image = render(avatar, int(std::ceil(side * ratio)));
    image.setDevicePixelRatio(ratio);
    // A square of the shorter side, centred in rect.
    const QRectF target(
        rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

QString AvatarView::customImageURL(const QString &fileName)
{
    // Empty for any name that is not a bare file name; pictureOf treats that as no picture.
    return AvatarFiles::customImagePath(fileName);
}

QString AvatarView::importCustomImage(const QString &sourcePath)
{
    return AvatarFiles::importCustomImage(sourcePath);
}

int AvatarView::decodeCount()
{
    return s_decodes;
}

void AvatarView::clearCache()
{
    // Clears both levels, so the next render decodes again and bumps decodeCount.
    cache().clear();
    finishedCache().clear();
}

void AvatarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_avatar);
}
