#pragma once

#include <QCache>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>

// Images of the chat's cards. The displayed size comes from the file's header at once (no
// decoding), so a card takes its final size before its picture arrives; the picture is
// decoded at that size, turned upright, on a worker thread, and kept in a cache keyed by
// path, size and modification time, so a file changed on disk is shown anew.
class ChatImageCache : public QObject
{
    Q_OBJECT

public:
    explicit ChatImageCache(QObject *parent = nullptr);

    static ChatImageCache &shared();

    // The upright pixel size read from the header; invalid when the file is no image Qt reads.
    static QSize imageSize(const QString &path);
    // `size` fitted inside `bounds`, keeping its aspect ratio (scaled up as well as down).
    static QSize fitted(const QSize &size, const QSize &bounds);

    // Calls `done` on the GUI thread with the picture at `displaySize` (a null image when it
    // cannot be decoded), unless `context` is destroyed first. A cached picture is delivered
    // before this returns.
    void request(const QString &path, const QSize &displaySize, QObject *context,
        std::function<void(const QImage &)> done);

    // Decodes on the calling thread; what the worker runs.
    static QImage decode(const QString &path, const QSize &displaySize);

private:
    static QString key(const QString &path, const QSize &size, const QDateTime &modified);

    QCache<QString, QImage> m_cache;
};
