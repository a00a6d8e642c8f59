/*
 * Shows a fixed-size video frame clipped to rounded corners, with a control strip laid over its
 * bottom edge. The VideoPlayback is created lazily and tried only once, on first show or first
 * toggle. Its callbacks keep the button's icon and the slider's range and value in step with
 * playback. Resizing keeps the picture, both masks and the strip in place.
 */
#include "ui/chat/ArtifactVideoView.h"

#include "ui/chat/ChatStyle.h"
#include "ui/common/Icons.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <climits>
#include <utility>

namespace {

constexpr int kRadius = 8;
constexpr int kControlsHeight = 32;

// The mask comes from the rounded path's fill polygon, a region with whole-pixel edges and no
// antialiasing.
QRegion roundedRegion(const QSize &size)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), size), kRadius, kRadius);
    return QRegion(path.toFillPolygon().toPolygon());
}

} // namespace

ArtifactVideoView::ArtifactVideoView(const QString &path, QWidget *parent)
    : QWidget(parent)
    , m_path(path)
{
    setFixedSize(kSize);

    // The controls sit in a strip along the bottom edge, over the picture.
    m_controls = new QWidget(this);
    auto *layout = new QHBoxLayout(m_controls);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(6);
    m_play = new QToolButton(m_controls);
    m_play->setAutoRaise(true);
    m_play->setIconSize(QSize(16, 16));
    connect(m_play, &QToolButton::clicked, this, &ArtifactVideoView::togglePlayback);
    m_position = new QSlider(Qt::Horizontal, m_controls);
    // A 0..0 range keeps the slider inert until a duration arrives.
    m_position->setRange(0, 0);
    m_position->setAccessibleName(tr("再生位置"));
    // sliderMoved fires only while the user drags, so seeking follows the thumb and ignores value
    // changes made by playback.
    connect(m_position, &QSlider::sliderMoved, this, [this](int position) {
        if (m_playback)
            m_playback->setPosition(position);
    });
    layout->addWidget(m_play);
    layout->addWidget(m_position, 1);
    // Gives the button its play icon and tooltip before any player exists.
    updateButton();
}

// The playback stops and goes (its player before its picture) before the view's children.
ArtifactVideoView::~ArtifactVideoView() = default;

QObject *ArtifactVideoView::player() const
{
    return m_playback ? m_playback->player() : nullptr;
}

QWidget *ArtifactVideoView::videoWidget() const
{
    return m_playback ? m_playback->picture() : nullptr;
}

void ArtifactVideoView::togglePlayback()
{
    // A click before the view was ever shown still tries to create the player. After a failed
    // attempt m_playback stays null and the toggle does nothing.
    createPlayer();
    if (!m_playback)
        return;
    if (m_playback->isPlaying())
        m_playback->pause();
    else
        m_playback->play();
}

void ArtifactVideoView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    createPlayer();
}

void ArtifactVideoView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_playback && m_playback->isPlaying())
        m_playback->pause();
}

void ArtifactVideoView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The mask depends on the size, so it is rebuilt on every resize.
    setMask(roundedRegion(size()));
    if (QWidget *picture = videoWidget()) {
        picture->setGeometry(rect());
        // The picture may sit in a window of its own, which the parent's mask does not clip.
        picture->setMask(roundedRegion(size()));
    }
    // The strip spans the full width with a height of 32; in a 300×200 frame it covers y from 168
    // to 200.
    m_controls->setGeometry(0, height() - kControlsHeight, width(), kControlsHeight);
}

void ArtifactVideoView::paintEvent(QPaintEvent *)
{
    // Black behind the picture until the first frame, and a shade under the controls.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // Alpha 110 of 255 gives a shade of about 43 % black.
    painter.fillRect(m_controls->geometry(), QColor(0, 0, 0, 110));
}

void ArtifactVideoView::createPlayer()
{
    // std::exchange sets the flag and returns its old value, so only the first call continues,
    // even when that call fails to create a player.
    if (std::exchange(m_playerTried, true))
        return;
    VideoPlayback::Callbacks callbacks;
    callbacks.playingChanged = [this](bool) { updateButton(); };
    // Durations are qint64 values clamped to QSlider's int range; 3,000,000,000 becomes
    // 2,147,483,647.
    callbacks.durationChanged
        = [this](qint64 duration) { m_position->setRange(0, int(std::min<qint64>(duration, INT_MAX))); };
    callbacks.positionChanged = [this](qint64 position) {
        // Position updates are ignored while the thumb is held, so it does not jump under the
        // pointer.
        if (!m_position->isSliderDown())
            m_position->setValue(int(std::min<qint64>(position, INT_MAX)));
    };
    m_playback = VideoPlayback::create(m_path, this, std::move(callbacks));
    if (!m_playback)
        return;
    QWidget *picture = m_playback->picture();
    picture->setGeometry(rect());
    picture->setMask(roundedRegion(size()));
    picture->show();
    // The newly shown picture would cover the strip, so raising the strip keeps the controls on
    // top.
    m_controls->raise();
}

void ArtifactVideoView::updateButton()
{
    const bool playing = m_playback && m_playback->isPlaying();
    m_play->setIcon(
        Icons::icon(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), Qt::white));
    m_play->setToolTip(playing ? tr("一時停止") : tr("再生"));
    // The accessible name follows the tooltip, so it says play or pause to match the current
    // state.
    m_play->setAccessibleName(m_play->toolTip());
}
