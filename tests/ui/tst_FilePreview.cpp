#include "ui/panels/FilePreview.h"
#include "ui/panels/WorkspaceFileLook.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using Kind = FilePreview::Content::Kind;
Q_DECLARE_METATYPE(FilePreview::Content::Kind)

namespace {

QByteArray lines(int count, bool finalBreak)
{
    QStringList all;
    for (int i = 1; i <= count; ++i)
        all << QStringLiteral("行%1").arg(i);
    return (all.join(QLatin1Char('\n')) + (finalBreak ? QStringLiteral("\n") : QString())).toUtf8();
}

} // namespace

class TestFilePreview : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString write(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }

    // The preview of a file of the test's folder, taken as the workspace.
    FilePreview::Content preview(const QString &path, const QString &name)
    {
        return FilePreview::build(path, name, m_dir.path());
    }

private Q_SLOTS:
    void text_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("shown");
        const QString thirty = QString::fromUtf8(lines(30, false));
        QTest::newRow("30 lines, no final break") << "a.txt" << lines(30, false) << Kind::Text << thirty;
        QTest::newRow("30 lines and a final break")
            << "b.txt" << lines(30, true) << Kind::Text << thirty + QStringLiteral("\n...");
        QTest::newRow("31 lines") << "c.txt" << lines(31, false) << Kind::Text
                                  << thirty + QStringLiteral("\n...");
        QTest::newRow("carriage returns stay")
            << "d.csv" << QByteArray("a\r\nb\r\n") << Kind::Text << QStringLiteral("a\r\nb\r\n");
        QTest::newRow("extension in capitals")
            << "Report.MD" << QByteArray("# 見出し") << Kind::Text << QStringLiteral("# 見出し");
        QTest::newRow("empty file") << "e.log" << QByteArray() << Kind::Text << QString();
        QTest::newRow("legacy encoding")
            << "sjis.txt" << QByteArray("\x82\xa0\x82\xa2") << Kind::Unreadable << QString();
        QTest::newRow("no extension") << "Makefile" << QByteArray("all:\n") << Kind::Unsupported << QString();
        QTest::newRow("unknown extension") << "a.pdf" << QByteArray("%PDF") << Kind::Unsupported << QString();
        // Not an image, and no image extension is a text extension.
        QTest::newRow("impostor picture")
            << "photo.jpg" << QByteArray("just text") << Kind::Unsupported << QString();
    }
    void text()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(Kind, kind);
        QFETCH(QString, shown);
        const FilePreview::Content content = preview(write(name, bytes), name);
        QCOMPARE(content.kind, kind);
        QCOMPARE(content.shownText(), shown);
    }

    // Text is read up to 64 KiB; a character the limit splits is dropped, and the marker shows.
    void byteLimit()
    {
        QByteArray bytes(FilePreview::kMaxTextBytes - 1, 'a');
        bytes += "あいう"; // the first character starts one byte before the limit
        FilePreview::Content content
            = preview(write(QStringLiteral("long.txt"), bytes), QStringLiteral("long.txt"));
        QCOMPARE(content.kind, Kind::Text);
        QVERIFY(content.truncated);
        QCOMPARE(content.text, QString(FilePreview::kMaxTextBytes - 1, QLatin1Char('a')));
        QVERIFY(content.shownText().endsWith(QStringLiteral("\n...")));

        // Exactly at the limit with nothing after it: whole, no marker.
        content = preview(write(QStringLiteral("exact.txt"), QByteArray(FilePreview::kMaxTextBytes, 'b')),
            QStringLiteral("exact.txt"));
        QVERIFY(!content.truncated);
        QCOMPARE(content.text.size(), FilePreview::kMaxTextBytes);

        // A broken sequence before the limit is not the limit's doing.
        QByteArray broken = QByteArray(100, 'c') + "\xe3\x81" + QByteArray(FilePreview::kMaxTextBytes, 'd');
        content = preview(write(QStringLiteral("broken.txt"), broken), QStringLiteral("broken.txt"));
        QCOMPARE(content.kind, Kind::Unreadable);
    }

    // A pipe or a folder is never read (a pipe would never end the read).
    void onlyRegularFiles()
    {
        const QString fifo = m_dir.filePath(QStringLiteral("pipe.txt"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QCOMPARE(preview(fifo, QStringLiteral("pipe.txt")).kind, Kind::Unreadable);
        QDir().mkpath(m_dir.filePath(QStringLiteral("folder.md")));
        QCOMPARE(preview(m_dir.filePath(QStringLiteral("folder.md")), QStringLiteral("folder.md")).kind,
            Kind::Unreadable);
        QDir().mkpath(m_dir.filePath(QStringLiteral("plain")));
        QCOMPARE(preview(m_dir.filePath(QStringLiteral("plain")), QStringLiteral("plain")).kind,
            Kind::Unsupported);
        QCOMPARE(preview(m_dir.filePath(QStringLiteral("gone.txt")), QStringLiteral("gone.txt")).kind,
            Kind::Unreadable);
    }

    // A link is followed only while it stays in the workspace: the preview shows what opening
    // the file would open, never a file beside the workspace that a link points at.
    void linksStayInTheWorkspace()
    {
        QTemporaryDir outside;
        QFile key(outside.filePath(QStringLiteral("id_ed25519")));
        QVERIFY(key.open(QIODevice::WriteOnly));
        key.write("-----BEGIN OPENSSH PRIVATE KEY-----\n");
        key.close();
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(outside.filePath(QStringLiteral("private.png")), "PNG"));

        const QString target = write(QStringLiteral("target.txt"), "linked");
        QFile::link(target, m_dir.filePath(QStringLiteral("link.txt")));
        QFile::link(key.fileName(), m_dir.filePath(QStringLiteral("notes.txt")));
        QFile::link(
            outside.filePath(QStringLiteral("private.png")), m_dir.filePath(QStringLiteral("shot.png")));
        QDir().mkpath(m_dir.filePath(QStringLiteral("sub")));
        QFile::link(
            QStringLiteral("../../") + QFileInfo(outside.path()).fileName() + QStringLiteral("/id_ed25519"),
            m_dir.filePath(QStringLiteral("sub/relative.txt")));

        QCOMPARE(preview(m_dir.filePath(QStringLiteral("link.txt")), QStringLiteral("link.txt")).text,
            QStringLiteral("linked"));
        for (const QString name : {QStringLiteral("notes.txt"), QStringLiteral("sub/relative.txt")}) {
            const FilePreview::Content refused = preview(m_dir.filePath(name), name);
            QCOMPARE(refused.kind, Kind::Unreadable);
            QVERIFY(refused.text.isEmpty());
        }
        const FilePreview::Content image
            = preview(m_dir.filePath(QStringLiteral("shot.png")), QStringLiteral("shot.png"));
        QCOMPARE(image.kind, Kind::Unsupported);
        QVERIFY(image.image.isNull());
        // Another folder's file is refused as well, link or not.
        QCOMPARE(preview(key.fileName(), QStringLiteral("id.txt")).kind, Kind::Unreadable);
    }

    void images()
    {
        QImage wide(640, 160, QImage::Format_RGB32);
        wide.fill(Qt::red);
        const QString png = m_dir.filePath(QStringLiteral("wide.png"));
        QVERIFY(wide.save(png, "PNG"));
        FilePreview::Content content = FilePreview::build(png, QStringLiteral("wide.png"), m_dir.path(), 2.0);
        QCOMPARE(content.kind, Kind::Image);
        // Fitted to 320 x 240 with its aspect kept, at twice the pixels for a 2x screen.
        QCOMPARE(content.image.size(), QSize(640, 160));
        QCOMPARE(content.image.devicePixelRatio(), 2.0);

        // A small picture grows to the box; a "bmp" is previewed as a picture.
        QImage small(16, 32, QImage::Format_RGB32);
        small.fill(Qt::blue);
        const QString bmp = m_dir.filePath(QStringLiteral("small.bmp"));
        QVERIFY(small.save(bmp, "BMP"));
        content = preview(bmp, QStringLiteral("small.bmp"));
        QCOMPARE(content.kind, Kind::Image);
        QCOMPARE(content.image.size(), QSize(120, 240));

        const QString svg = write(QStringLiteral("icon.svg"),
            "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='20'><rect width='10' height='20' "
            "fill='green'/></svg>");
        content = preview(svg, QStringLiteral("icon.svg"));
        QCOMPARE(content.kind, Kind::Image);
        QCOMPARE(content.image.size(), QSize(120, 240));
        QCOMPARE(content.image.pixelColor(60, 120), QColor(0, 128, 0)); // SVG "green"

        const QString notSvg = write(QStringLiteral("bad.svg"), "<svg");
        QCOMPARE(preview(notSvg, QStringLiteral("bad.svg")).kind, Kind::Unsupported);
    }

    void iconColours_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<ColorToken>("colour");
        QTest::newRow("swift") << "App.swift" << ColorToken::Orange;
        QTest::newRow("python") << "run.py" << ColorToken::Blue;
        QTest::newRow("typescript") << "a.ts" << ColorToken::Yellow;
        QTest::newRow("markdown in capitals") << "Report.MD" << ColorToken::Purple;
        QTest::newRow("yaml") << "ci.yml" << ColorToken::Green;
        QTest::newRow("heic") << "photo.heic" << ColorToken::Pink;
        QTest::newRow("bmp is not coloured") << "a.bmp" << ColorToken::SecondaryText;
        QTest::newRow("log") << "a.log" << ColorToken::SecondaryText;
        QTest::newRow("no extension") << "Makefile" << ColorToken::SecondaryText;
    }
    void iconColours()
    {
        QFETCH(QString, name);
        QFETCH(ColorToken, colour);
        QCOMPARE(WorkspaceFileLook::fileIconColor(name), colour);
    }
};

QTEST_MAIN(TestFilePreview)
#include "tst_FilePreview.moc"
