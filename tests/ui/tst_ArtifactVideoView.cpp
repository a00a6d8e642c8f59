#include "ui/ChatViewFakes.h"
#include "ui/chat/ArtifactVideoView.h"
#include "ui/chat/ChatImageCache.h"
#include "ui/chat/ChatOpener.h"
#include "ui/chat/FileCardView.h"
#include "ui/chat/WorkspaceArtifactCardView.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMediaPlayer>
#include <QMenu>
#include <QPointer>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVideoWidget>

namespace {

void put32(QByteArray &out, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

void put16(QByteArray &out, quint16 value)
{
    out.append(char(value & 0xff));
    out.append(char(value >> 8));
}

QByteArray chunk(const char *fourcc, const QByteArray &data)
{
    QByteArray out(fourcc, 4);
    put32(out, quint32(data.size()));
    out.append(data);
    if (data.size() % 2)
        out.append('\0');
    return out;
}

QByteArray list(const char *type, const QByteArray &data)
{
    return chunk("LIST", QByteArray(type, 4) + data);
}

// A one-second Motion-JPEG AVI of `frames` solid frames of 64×48, written by hand: a few KB
// that the media framework's common plugins decode.
QByteArray tinyVideo(int frames = 10)
{
    constexpr int width = 64;
    constexpr int height = 48;
    QList<QByteArray> jpegs;
    for (int i = 0; i < frames; ++i) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 30 % 360, 200, 200));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        jpegs << bytes;
    }

    QByteArray avih;
    put32(avih, 1000000 / frames); // microseconds per frame
    put32(avih, 0);
    put32(avih, 0);
    put32(avih, 0x10); // has an index
    put32(avih, quint32(frames));
    put32(avih, 0);
    put32(avih, 1); // streams
    put32(avih, 0);
    put32(avih, width);
    put32(avih, height);
    for (int i = 0; i < 4; ++i)
        put32(avih, 0);

    QByteArray strh("vidsMJPG", 8);
    put32(strh, 0);
    put16(strh, 0);
    put16(strh, 0);
    put32(strh, 0);
    put32(strh, 1); // scale
    put32(strh, quint32(frames)); // rate: frames a second
    put32(strh, 0);
    put32(strh, quint32(frames)); // length
    put32(strh, 0);
    put32(strh, 0xffffffff);
    put32(strh, 0);
    put16(strh, 0);
    put16(strh, 0);
    put16(strh, width);
    put16(strh, height);

    QByteArray strf;
    put32(strf, 40);
    put32(strf, width);
    put32(strf, height);
    put16(strf, 1);
    put16(strf, 24);
    strf.append("MJPG", 4);
    put32(strf, width * height * 3);
    for (int i = 0; i < 4; ++i)
        put32(strf, 0);

    QByteArray movi;
    QByteArray index;
    for (const QByteArray &jpeg : std::as_const(jpegs)) {
        index.append("00dc", 4);
        put32(index, 0x10); // key frame
        put32(index, quint32(4 + movi.size())); // from the "movi" tag
        put32(index, quint32(jpeg.size()));
        movi.append(chunk("00dc", jpeg));
    }

    const QByteArray body = QByteArray("AVI ", 4)
        + list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)))
        + list("movi", movi) + chunk("idx1", index);
    return chunk("RIFF", body);
}

} // namespace

class TestArtifactVideoView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_root.isValid());
        m_files = RecordingFileOpener();
        m_opener = std::make_unique<ChatOpener>(m_urls, m_files, m_root.path(), m_root.path());
        m_environment = ChatEnvironment {m_opener.get(), nullptr, &m_cache, m_root.path()};
    }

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
        const QString path = write(fileName, tinyVideo());
        WorkspaceArtifactCardView card(artifact(fileName, path), m_environment);
        QCOMPARE(bool(card.videoView()), video);
        QCOMPARE(bool(card.fileCard()), !video);
        QVERIFY(!card.imageView());
        if (!video)
            return;
        QCOMPARE(card.videoView()->size(), ArtifactVideoView::kSize);
        QVERIFY(card.videoView()->playButton());
        QVERIFY(card.videoView()->positionSlider());
        // No player exists for a card never shown.
        QVERIFY(!card.videoView()->player());
        QVERIFY(!card.findChild<QMediaPlayer *>());
        QVERIFY(!card.findChild<QVideoWidget *>());
        // The context menu reveals the video like any artifact.
        std::unique_ptr<QMenu> menu(card.createContextMenu(nullptr));
        menu->actions().value(0)->trigger();
        QCOMPARE(m_files.revealed, QStringList {QFileInfo(path).canonicalFilePath()});
    }

    void theShownCardLoadsWithoutPlayingAndItsControlsPlay()
    {
        const QString path = write(QStringLiteral("clip.avi"), tinyVideo());
        auto *card = new WorkspaceArtifactCardView(artifact(QStringLiteral("clip.avi"), path), m_environment);
        ArtifactVideoView *view = card->videoView();
        QVERIFY(view);
        card->show();

        QPointer<QMediaPlayer> player = view->player();
        QVERIFY(player);
        QCOMPARE(player->source(), QUrl::fromLocalFile(path));
        QVERIFY(view->videoWidget() && view->videoWidget()->isVisible());
        QCOMPARE(view->videoWidget()->size(), ArtifactVideoView::kSize);
        // The file loads and its length reaches the slider; nothing plays by itself.
        QTRY_COMPARE(player->mediaStatus(), QMediaPlayer::LoadedMedia);
        QTRY_VERIFY(view->positionSlider()->maximum() > 0);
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
        record.fileSize = QFileInfo(path).size();
        return record;
    }

    QTemporaryDir m_root;
    RecordingUrlOpener m_urls;
    RecordingFileOpener m_files;
    std::unique_ptr<ChatOpener> m_opener;
    ChatImageCache m_cache;
    ChatEnvironment m_environment;
};

QTEST_MAIN(TestArtifactVideoView)
#include "tst_ArtifactVideoView.moc"
