#include "ui/chat/FileDisplay.h"

#include <QTest>

class TestFileDisplay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void icons_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fileIcon");
        QTest::addColumn<QString>("artifactIcon");

        const QString code = QStringLiteral("chevron.left.forwardslash.chevron.right");
        const QString doc = QStringLiteral("doc");
        const QString text = QStringLiteral("doc.text");
        const QString photo = QStringLiteral("photo");

        QTest::newRow("upper-case pdf")
            << QStringLiteral("Report.PDF") << doc << QStringLiteral("doc.richtext");
        QTest::newRow("last extension only")
            << QStringLiteral("backup.tar.gz") << doc << QStringLiteral("archivebox");
        QTest::newRow("log only in the file table") << QStringLiteral("server.log") << text << doc;
        QTest::newRow("heic only in the file table") << QStringLiteral("IMG_0001.HEIC") << photo << doc;
        QTest::newRow("bmp only in the artifact table") << QStringLiteral("scan.bmp") << doc << photo;
        QTest::newRow("video only in the artifact table")
            << QStringLiteral("clip.mp4") << doc << QStringLiteral("film");
        QTest::newRow("no extension") << QStringLiteral("Makefile") << doc << doc;
        QTest::newRow("dotted folder, code file") << QStringLiteral("src/lib.d/main.rs") << code << code;
        QTest::newRow("dotted folder, no extension") << QStringLiteral("src/lib.d/README") << doc << doc;
        QTest::newRow("markdown") << QStringLiteral("/home/u/notes.md") << text << text;
        QTest::newRow("trailing dot") << QStringLiteral("odd.") << doc << doc;
        QTest::newRow("hidden file") << QStringLiteral(".gitignore") << doc << doc;
        QTest::newRow("header file") << QStringLiteral("Widget.H") << code << code;
    }
    void icons()
    {
        QFETCH(QString, path);
        QFETCH(QString, fileIcon);
        QFETCH(QString, artifactIcon);
        QCOMPARE(FileDisplay::fileIconName(path), fileIcon);
        QCOMPARE(FileDisplay::artifactIconName(path), artifactIcon);
    }

    void sizes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0 B");
        QTest::newRow("negative") << qint64(-1) << QStringLiteral("-1 B");
        QTest::newRow("largest bytes") << qint64(1023) << QStringLiteral("1023 B");
        QTest::newRow("one kilobyte") << qint64(1024) << QStringLiteral("1 KB");
        QTest::newRow("kilobytes round down") << qint64(2047) << QStringLiteral("1 KB");
        QTest::newRow("largest kilobytes") << qint64(1048575) << QStringLiteral("1023 KB");
        QTest::newRow("one megabyte") << qint64(1048576) << QStringLiteral("1.0 MB");
        QTest::newRow("one and a half") << qint64(1572864) << QStringLiteral("1.5 MB");
        QTest::newRow("no gigabytes") << qint64(10) * 1024 * 1024 * 1024 << QStringLiteral("10240.0 MB");
    }
    void sizes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(FileDisplay::formatFileSize(bytes), text);
    }

    // Sizes never follow the locale: no grouping, always a point.
    void sizesIgnoreLocale()
    {
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(FileDisplay::formatFileSize(1572864), QStringLiteral("1.5 MB"));
        QCOMPARE(FileDisplay::formatFileSize(1000), QStringLiteral("1000 B"));
        QLocale::setDefault(previous);
    }
};

QTEST_GUILESS_MAIN(TestFileDisplay)
#include "tst_FileDisplay.moc"
