#pragma once

#include "ui/chat/VideoPlayback.h"

#include <QString>
#include <QWidget>

#include <memory>

class QSlider;
class QToolButton;

// A video file of the workspace in a 300×200 frame with rounded corners, a play/pause button and
// a position slider. Nothing plays by itself: the player and its picture are created when the
// view is first shown on screen (a list of thousands of rows builds none for rows never shown)
// and go with the view. Hiding the view pauses it. Without the media module the frame stays
// black and the button does nothing.
class ArtifactVideoView : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize kSize {300, 200};

    explicit ArtifactVideoView(const QString &path, QWidget *parent = nullptr);
    ~ArtifactVideoView() override;

    // Null until the view was shown: the media player object and the picture.
    QObject *player() const;
    QWidget *videoWidget() const;
    QToolButton *playButton() const { return m_play; }
    QSlider *positionSlider() const { return m_position; }

    void togglePlayback();

    QSize sizeHint() const override { return kSize; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void createPlayer();
    void updateButton();

    QString m_path;
    std::unique_ptr<VideoPlayback> m_playback;
    bool m_playerTried = false;
    QWidget *m_controls = nullptr;
    QToolButton *m_play = nullptr;
    QSlider *m_position = nullptr;
};
