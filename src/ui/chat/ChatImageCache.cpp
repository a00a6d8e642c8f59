/*
 * Reads image sizes from file headers, decodes pictures at display size on a thread-pool worker,
 * and keeps decoded pictures in a cost-bounded QCache. request first checks the cache under a key
 * of path, size and modification time. On a miss it starts decode; when that finishes on the GUI
 * thread, it stores the result and calls back if the requester still lives.
 */
#include "ui/chat/ChatImageCache.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Cost is in kilobytes of decoded pixels: about 64 MB of card pictures stay in memory.
constexpr int kCacheKilobytes = 64 * 1024;

bool swapsSides(QImageIOHandler::Transformations transformation)
{
    // Rotate270 and the transposing variants include the Rotate90 bit, so every orientation that
    // swaps width and height is caught here.
    return transformation.testFlag(QImageIOHandler::TransformationRotate90);
}

} // namespace

ChatImageCache::ChatImageCache(QObject *parent)
    : QObject(parent)
    , m_cache(kCacheKilobytes)
{
}

ChatImageCache &ChatImageCache::shared()
{
    static ChatImageCache cache;
    return cache;
}

QSize ChatImageCache::imageSize(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return {};
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    if (swapsSides(reader.transformation()))
        size.transpose();
    return size;
}

QSize ChatImageCache::fitted(const QSize &size, const QSize &bounds)
{
    if (size.isEmpty())
        return {};
    QSize result = size.scaled(bounds, Qt::KeepAspectRatio);
    // Keeps at least 1×1: a 10000×1 strip fitted into 100×100 scales to 100×0 and becomes 100×1.
    return result.expandedTo(QSize(1, 1));
}

QImage ChatImageCache::decode(const QString &path, const QSize &displaySize)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return {};
    // The scaled size applies before the picture is turned upright.
    QSize scaled = displaySize;
    if (swapsSides(reader.transformation()))
        scaled.transpose();
    if (scaled.isValid() && !scaled.isEmpty())
        reader.setScaledSize(scaled);
    QImage image = reader.read();
    if (!image.isNull() && image.size() != displaySize && displaySize.isValid())
        image = image.scaled(displaySize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

QString ChatImageCache::key(const QString &path, const QSize &size, const QDateTime &modified)
{
    return QStringLiteral("%1\n%2x%3\n%4")
        .arg(path)
        .arg(size.width())
        .arg(size.height())
        .arg(modified.toMSecsSinceEpoch());
}

void ChatImageCache::request(
    const QString &path, const QSize &displaySize, QObject *context, std::function<void(const QImage &)> done)
{
    const QString cacheKey = key(path, displaySize, QFileInfo(path).lastModified());
    if (const QImage *cached = m_cache.object(cacheKey)) {
        done(*cached);
        return;
    }
    auto *watcher = new QFutureWatcher<QImage>(this);
    QPointer<QObject> guard(context);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, guard, cacheKey, done] {
        watcher->deleteLater();
        const QImage image = watcher->result();
        if (!image.isNull())
            m_cache.insert(cacheKey, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes() / 1024));
        if (guard)
            done(image);
    });
    watcher->setFuture(QtConcurrent::run(&ChatImageCache::decode, path, displaySize));
}
