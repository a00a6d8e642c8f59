/*
 * Implements VideoPlayback with Qt Multimedia. The constructor creates a player, an audio output
 * and a video widget, connects the callbacks that are set, and then sets the file as the source.
 * The other methods forward to the player. All three objects are children of the caller's widget
 * and are held through QPointer, so every method checks for a player that the parent may already
 * have destroyed.
 */
#include "ui/media/MultimediaVideoPlayback.h"

#include <QUrl>

MultimediaVideoPlayback::MultimediaVideoPlayback(const QString &path, QWidget *parent, Callbacks callbacks)
{
    m_video = new QVideoWidget(parent);
    m_video->setAspectRatioMode(Qt::KeepAspectRatio);
    m_player = new QMediaPlayer(parent);
    m_audio = new QAudioOutput(parent);
    m_player->setAudioOutput(m_audio);
    m_player->setVideoOutput(m_video);
    // Each callback is connected only when it is set, with the player as context, so the
    // connections end with the player. The playback state is reduced to a playing flag.
    if (callbacks.playingChanged)
        QObject::connect(m_player, &QMediaPlayer::playbackStateChanged, m_player,
            [changed = callbacks.playingChanged](
                QMediaPlayer::PlaybackState state) { changed(state == QMediaPlayer::PlayingState); });
    if (callbacks.durationChanged)
        QObject::connect(m_player, &QMediaPlayer::durationChanged, m_player, callbacks.durationChanged);
    if (callbacks.positionChanged)
        QObject::connect(m_player, &QMediaPlayer::positionChanged, m_player, callbacks.positionChanged);
    // The source is set after the connections, so changes caused by loading the file reach the
    // callbacks.
    m_player->setSource(QUrl::fromLocalFile(path));
}

MultimediaVideoPlayback::~MultimediaVideoPlayback()
{
    // The player stops and goes before its outputs.
    if (m_player)
        m_player->stop();
    // A QPointer reads null once the parent has destroyed its object, so each delete then does
    // nothing.
    delete m_player;
    delete m_audio;
    delete m_video;
}

QWidget *MultimediaVideoPlayback::picture() const
{
    return m_video;
}

QObject *MultimediaVideoPlayback::player() const
{
    return m_player;
}

bool MultimediaVideoPlayback::isPlaying() const
{
    return m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
}

void MultimediaVideoPlayback::play()
{
    if (m_player)
        m_player->play();
}

void MultimediaVideoPlayback::pause()
{
    if (m_player)
        m_player->pause();
}

void MultimediaVideoPlayback::setPosition(qint64 milliseconds)
{
    if (m_player)
        m_player->setPosition(milliseconds);
}

VideoPlayback *MultimediaVideoPlugin::create(
    const QString &path, QWidget *parent, VideoPlayback::Callbacks callbacks)
{
    // Each call builds a new playback; the factory keeps no reference to it.
    return new MultimediaVideoPlayback(path, parent, std::move(callbacks));
}
