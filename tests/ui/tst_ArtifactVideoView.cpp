/*
 * Checks how a workspace artifact card picks and runs its video player. `init` gives every test a
 * fresh opener and environment over recording fakes, and each test writes a file into one shared
 * temporary folder. One test writes the same bytes under different names, so the file extension
 * alone decides between a video view and a plain file card. The other test shows a card and
 * follows its player from loading, through play and pause, to its deletion along with the card.
 */
#include "ui/ChatViewFakes.h"
#include "ui/TinyVideo.h"
#include "ui/chat/ArtifactVideoView.h"
#include "ui/chat/ChatImageCache.h"
#include "ui/chat/ChatOpener.h"
#include "ui/chat/FileCardView.h"
#include "ui/chat/WorkspaceArtifactCardView.h"

#include <QFile>
#include <QMediaPlayer>
#include <QMenu>
#include <QPointer>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVideoWidget>

class TestArtifactVideoView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this before every test function, so the recorders and the opener start empty and
    // each test sees only what its own card did.
    void init()
    {
        QVERIFY(m_root.isValid());
        m_files = RecordingFileOpener();
        m_opener = std::make_unique<ChatOpener>(m_urls, m_files, m_root.path(), m_root.path());
        m_environment = ChatEnvironment {m_opener.get(), nullptr, &m_cache, m_root.path(), {}};
    }

    // Each row writes the same AVI bytes. A name whose content could be played still gets a file
    // card when its extension is not one of the video kinds, as the webm row shows, and "MOV" in
    // capitals counts as a video.
    void videoExtensionsGetThePlayer_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("video");
        QTest::newRow("capital MOV") << QStringLiteral("clip.MOV") << true;
        QTest::newRow("mp4") << QStringLiteral("clip.mp4") << true;
        QTest::newRow("m4v") << QStringLiteral("clip.m4v") << true;
        QTest::newRow("mkv") << QStringLiteral("clip.mkv") << true;
        QTest::newRow("avi") << QStringLiteral("clip.avi") << true;
        QTest::newRow("webm is no video kind") << QStringLiteral("clip.webm") << false;
    }

    void videoExtensionsGetThePlayer()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, video);
        const QString path = write(fileName, TinyVideo::motionJpegAvi());
        WorkspaceArtifactCardView card(artifact(fileName, path), m_environment);
        QCOMPARE(bool(card.videoView()), video);
        QCOMPARE(bool(card.fileCard()), !video);
        QVERIFY(!card.imageView());
        if (!video)
            return;
        // These checks run only for video rows, because `videoView()` is null on the others.
        QCOMPARE(card.videoView()->size(), ArtifactVideoView::kSize);
        QVERIFY(card.videoView()->playButton());
        QVERIFY(card.videoView()->positionSlider());
        // No player exists for a card never shown.
        QVERIFY(!card.videoView()->player());
        QVERIFY(!card.findChild<QMediaPlayer *>());
        QVERIFY(!card.findChild<QVideoWidget *>());
        // The context menu reveals the video like any artifact.
        std::unique_ptr<QMenu> menu(card.createContextMenu(nullptr));
        // The first action of the artifact menu is the reveal action. The recorder keeps the
        // canonical path, so the path is canonicalised before comparing.
        menu->actions().value(0)->trigger();
        QCOMPARE(m_files.revealed, QStringList {QFileInfo(path).canonicalFilePath()});
    }

    void theShownCardLoadsWithoutPlayingAndItsControlsPlay()
    {
        const QString path = write(QStringLiteral("clip.avi"), TinyVideo::motionJpegAvi());
        // Made with `new` so it can be deleted by hand at the end and the guarded pointer can show
        // that the player went with it.
        auto *card = new WorkspaceArtifactCardView(artifact(QStringLiteral("clip.avi"), path), m_environment);
        ArtifactVideoView *view = card->videoView();
        QVERIFY(view);
        card->show();

        // The media module made the player and its picture.
        QPointer<QMediaPlayer> player = qobject_cast<QMediaPlayer *>(view->player());
        QVERIFY(player);
        QCOMPARE(player->source(), QUrl::fromLocalFile(path));
        QVERIFY(qobject_cast<QVideoWidget *>(view->videoWidget()));
        QVERIFY(view->videoWidget()->isVisible());
        QCOMPARE(view->videoWidget()->size(), ArtifactVideoView::kSize);
        // The file loads and its length reaches the slider; nothing plays by itself.
        QTRY_COMPARE(player->mediaStatus(), QMediaPlayer::LoadedMedia);
        QTRY_VERIFY(view->positionSlider()->maximum() > 0);
        // Gives the player time to start by itself if it were going to, so the stopped state below
        // means more than "not yet".
        QTest::qWait(100);
        QCOMPARE(player->playbackState(), QMediaPlayer::StoppedState);
        QCOMPARE(view->playButton()->toolTip(), QStringLiteral("再生"));

        // Clicking the picture does not open the file; the button plays and pauses.
        QTest::mouseClick(view, Qt::LeftButton);
        QVERIFY(m_files.opened.isEmpty());
        QTest::mouseClick(view->playButton(), Qt::LeftButton);
        QCOMPARE(player->playbackState(), QMediaPlayer::PlayingState);
        QCOMPARE(view->playButton()->toolTip(), QStringLiteral("一時停止"));
        QTest::mouseClick(view->playButton(), Qt::LeftButton);
        QCOMPARE(player->playbackState(), QMediaPlayer::PausedState);
        QCOMPARE(view->playButton()->toolTip(), QStringLiteral("再生"));

        // The player goes with the card.
        delete card;
        QVERIFY(!player);
    }

private:
    // Returns the path even when the file cannot be opened. An existing file of the same name is
    // truncated, so rows that reuse a name do not mix their contents.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_root.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    }

    static WorkspaceArtifact artifact(const QString &name, const QString &path)
    {
        WorkspaceArtifact record;
        record.fileName = name;
        record.filePath = path;
        // Taken from the file on disk, so the record's size always matches what was written.
        record.fileSize = QFileInfo(path).size();
        return record;
    }

    QTemporaryDir m_root;
    RecordingUrlOpener m_urls;
    RecordingFileOpener m_files;
    std::unique_ptr<ChatOpener> m_opener;
    ChatImageCache m_cache;
    // Declared after the opener and the cache, so it is destroyed before the objects it points to.
    ChatEnvironment m_environment;
};

QTEST_MAIN(TestArtifactVideoView)
#include "tst_ArtifactVideoView.moc"
