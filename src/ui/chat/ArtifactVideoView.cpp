#include "ui/chat/ArtifactVideoView.h"

#include "ui/chat/ChatStyle.h"
#include "ui/common/Icons.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QToolButton>
#include <QUrl>
#include <QVideoWidget>

#include <algorithm>
#include <climits>

namespace {

constexpr int kRadius = 8;
constexpr int kControlsHeight = 32;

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
    m_position->setRange(0, 0);
    m_position->setAccessibleName(tr("再生位置"));
    connect(m_position, &QSlider::sliderMoved, this, [this](int position) {
        if (m_player)
            m_player->setPosition(position);
    });
    layout->addWidget(m_play);
    layout->addWidget(m_position, 1);
    updateButton();
}

ArtifactVideoView::~ArtifactVideoView()
{
    // The player stops and goes before its outputs.
    if (m_player) {
        m_player->stop();
        delete m_player;
    }
}

void ArtifactVideoView::togglePlayback()
{
    if (!m_player)
        createPlayer();
    if (m_player->playbackState() == QMediaPlayer::PlayingState)
        m_player->pause();
    else
        m_player->play();
}

void ArtifactVideoView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_player)
        createPlayer();
}

void ArtifactVideoView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_player && m_player->playbackState() == QMediaPlayer::PlayingState)
        m_player->pause();
}

void ArtifactVideoView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    setMask(roundedRegion(size()));
    if (m_video) {
        m_video->setGeometry(rect());
        // The picture may sit in a window of its own, which the parent's mask does not clip.
        m_video->setMask(roundedRegion(size()));
    }
    m_controls->setGeometry(0, height() - kControlsHeight, width(), kControlsHeight);
}

void ArtifactVideoView::paintEvent(QPaintEvent *)
{
    // Black behind the picture until the first frame, and a shade under the controls.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.fillRect(m_controls->geometry(), QColor(0, 0, 0, 110));
}

void ArtifactVideoView::createPlayer()
{
    m_video = new QVideoWidget(this);
    m_video->setGeometry(rect());
    m_video->setMask(roundedRegion(size()));
    m_video->setAspectRatioMode(Qt::KeepAspectRatio);
    m_video->show();
    m_controls->raise();

    m_player = new QMediaPlayer(this);
    m_audio = new QAudioOutput(this);
    m_player->setAudioOutput(m_audio);
    m_player->setVideoOutput(m_video);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &ArtifactVideoView::updateButton);
    connect(m_player, &QMediaPlayer::durationChanged, this,
        [this](qint64 duration) { m_position->setRange(0, int(std::min<qint64>(duration, INT_MAX))); });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        if (!m_position->isSliderDown())
            m_position->setValue(int(std::min<qint64>(position, INT_MAX)));
    });
    m_player->setSource(QUrl::fromLocalFile(m_path));
}

void ArtifactVideoView::updateButton()
{
    const bool playing = m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
    m_play->setIcon(
        Icons::icon(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), Qt::white));
    m_play->setToolTip(playing ? tr("一時停止") : tr("再生"));
    m_play->setAccessibleName(m_play->toolTip());
}
