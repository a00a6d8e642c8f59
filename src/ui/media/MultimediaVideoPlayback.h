#pragma once

#include "ui/chat/VideoPlayback.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QObject>
#include <QPointer>
#include <QVideoWidget>

// VideoPlayback over Qt Multimedia: a media player with an audio output and a video widget.
// Built into the media module only, never into the application itself.
class MultimediaVideoPlayback final : public VideoPlayback
{
public:
    MultimediaVideoPlayback(const QString &path, QWidget *parent, Callbacks callbacks);
    ~MultimediaVideoPlayback() override;

    QWidget *picture() const override;
    QObject *player() const override;
    bool isPlaying() const override;
    void play() override;
    void pause() override;
    void setPosition(qint64 milliseconds) override;

private:
    // Children of the widget the playback is for, which may go first.
    QPointer<QMediaPlayer> m_player;
    QPointer<QAudioOutput> m_audio;
    QPointer<QVideoWidget> m_video;
};

// The module's entry point.
class MultimediaVideoPlugin : public QObject, public VideoPlaybackFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ColloquinVideoPlaybackFactory_iid)
    Q_INTERFACES(VideoPlaybackFactory)

public:
    VideoPlayback *create(const QString &path, QWidget *parent, VideoPlayback::Callbacks callbacks) override;
};
