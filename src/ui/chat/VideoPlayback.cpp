#include "ui/chat/VideoPlayback.h"

#include "common/Logging.h"

#include <QCoreApplication>
#include <QPluginLoader>

COLLOQUIN_LOG(lcVideo, "Video")

namespace {

// The media module sits in lib/colloquin beside the folder of the program: bin/ when
// installed; src/, tests/ or bench/ in a build folder. Loaded once, kept for the process.
VideoPlaybackFactory *factory()
{
    static VideoPlaybackFactory *const loaded = []() -> VideoPlaybackFactory * {
        const QString path = QCoreApplication::applicationDirPath()
            + QStringLiteral("/../lib/colloquin/libcolloquin_video.so");
        QPluginLoader loader(path);
        auto *instance = qobject_cast<VideoPlaybackFactory *>(loader.instance());
        if (!instance)
            qCWarning(lcVideo, "Videos cannot be played: the media module did not load (%s)",
                qUtf8Printable(loader.errorString()));
        return instance;
    }();
    return loaded;
}

} // namespace

std::unique_ptr<VideoPlayback> VideoPlayback::create(
    const QString &path, QWidget *parent, Callbacks callbacks)
{
    VideoPlaybackFactory *made = factory();
    if (!made)
        return nullptr;
    return std::unique_ptr<VideoPlayback>(made->create(path, parent, std::move(callbacks)));
}
