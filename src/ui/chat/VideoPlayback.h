#pragma once

#include <QString>
#include <QtPlugin>

#include <functional>
#include <memory>

class QObject;
class QWidget;

// One video file played into a picture widget: what the chat's video card needs of a media
// player. The implementation over Qt Multimedia is a module of its own (ui/media), loaded when
// the first video is shown, so that starting the application does not load the media libraries.
class VideoPlayback
{
public:
    struct Callbacks
    {
        std::function<void(bool playing)> playingChanged;
        std::function<void(qint64 milliseconds)> durationChanged;
        std::function<void(qint64 milliseconds)> positionChanged;
    };

    virtual ~VideoPlayback() = default;

    // The picture, a child of the widget the playback was made for.
    virtual QWidget *picture() const = 0;
    // The media player object, a child of that widget too.
    virtual QObject *player() const = 0;
    virtual bool isPlaying() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void setPosition(qint64 milliseconds) = 0;

    // The file at `path` loaded (not playing) into a picture inside `parent`; null when the
    // media module cannot be loaded, which is logged once.
    static std::unique_ptr<VideoPlayback> create(const QString &path, QWidget *parent, Callbacks callbacks);
};

// What the media module provides.
class VideoPlaybackFactory
{
public:
    virtual ~VideoPlaybackFactory() = default;
    // The caller owns the result.
    virtual VideoPlayback *create(const QString &path, QWidget *parent, VideoPlayback::Callbacks callbacks)
        = 0;
};

#define ColloquinVideoPlaybackFactory_iid "org.colloquin.Colloquin.VideoPlaybackFactory/1"
Q_DECLARE_INTERFACE(VideoPlaybackFactory, ColloquinVideoPlaybackFactory_iid)
