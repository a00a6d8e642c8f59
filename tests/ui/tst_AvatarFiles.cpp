/*
 * Tests importing a user's avatar image. Each case writes a source file into a temporary folder,
 * calls `AvatarFiles::importCustomImage` (or its async form) inside a fresh `TempAppEnvironment`,
 * and then checks either the thrown `AvatarImportError` kind or the single file stored in the
 * avatars folder. That stored file has an uppercase UUID name and the extension of the source, its
 * content format must still match its name, and images longer than 1024 on a side are scaled down.
 * Other cases cover the size caps, refused extensions, folder permissions, failed writes and names
 * that try to leave the folder.
 */
#include "support/PngHeader.h"
#include "support/RunTask.h"
#include "support/TempAppEnvironment.h"
#include "ui/agents/AvatarFiles.h"
#include "ui/agents/AvatarImportError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using PngHeader::headerOnly;

class TestAvatarFiles : public QObject
{
    Q_OBJECT

    QString writeImage(const QString &name, QSize size, const char *format)
    {
        // A solid fill is enough, because only the format and the dimensions are checked later.
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = m_sources.path() + QLatin1Char('/') + name;
        // An empty string tells the caller that saving failed, and the caller checks for it.
        if (!image.save(path, format))
            return {};
        return path;
    }

    // Lists only regular files, so an empty list means nothing was stored, including when the
    // folder was never made.
    QStringList storedFiles() const { return QDir(AvatarFiles::folder()).entryList(QDir::Files); }

    // Source files live here, outside the app data folder, so they never show up in
    // `storedFiles()`.
    QTemporaryDir m_sources;

private Q_SLOTS:
    void import_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("contentFormat"); // empty: write `rawContent`
        QTest::addColumn<QByteArray>("rawContent");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("storedExtension"); // empty: refused
        QTest::addColumn<int>("errorKind");
        QTest::addColumn<QSize>("storedSize");

        // `errorKind` is -1 on rows that import successfully, and it is compared only on refused
        // rows.
        const int unreadable = int(AvatarImportError::Kind::unreadable);
        const int tooLarge = int(AvatarImportError::Kind::tooLarge);
        const QByteArray none;

        QTest::newRow("png kept as png")
            << "a.png" << QByteArray("png") << none << QSize(40, 30) << "png" << -1 << QSize(40, 30);
        QTest::newRow("JPG in capitals")
            << "b.JPG" << QByteArray("jpeg") << none << QSize(40, 30) << "jpg" << -1 << QSize(40, 30);
        QTest::newRow("jpeg keeps jpeg")
            << "c.Jpeg" << QByteArray("jpeg") << none << QSize(20, 20) << "jpeg" << -1 << QSize(20, 20);
        // The longest side is scaled to 1024 with the aspect ratio kept: 2048x512 halves to
        // 1024x256, and 300x3000 becomes 1024 tall and 300*1024/3000 = 102.4 wide, truncated to
        // 102.
        QTest::newRow("large landscape scaled down")
            << "d.png" << QByteArray("png") << none << QSize(2048, 512) << "png" << -1 << QSize(1024, 256);
        QTest::newRow("large portrait scaled down")
            << "e.jpg" << QByteArray("jpeg") << none << QSize(300, 3000) << "jpg" << -1 << QSize(102, 1024);
        // The 1024 limit is inclusive, so a side of exactly 1024 is not rescaled.
        QTest::newRow("exactly 1024 untouched")
            << "f.png" << QByteArray("png") << none << QSize(1024, 10) << "png" << -1 << QSize(1024, 10);
        // The extension is checked before the content, so a gif name is refused even though the
        // bytes are PNG.
        QTest::newRow("gif refused") << "g.gif" << QByteArray("png") << none << QSize(10, 10) << ""
                                     << unreadable << QSize();
        QTest::newRow("no extension refused")
            << "noext" << QByteArray("png") << none << QSize(10, 10) << "" << unreadable << QSize();
        // A name and a content format that disagree are refused, even when both are accepted
        // formats.
        QTest::newRow("jpeg content named png")
            << "h.png" << QByteArray("jpeg") << none << QSize(10, 10) << "" << unreadable << QSize();
        QTest::newRow("png content named jpg")
            << "i.jpg" << QByteArray("png") << none << QSize(10, 10) << "" << unreadable << QSize();
        QTest::newRow("bmp content named png")
            << "j.png" << QByteArray("bmp") << none << QSize(10, 10) << "" << unreadable << QSize();
        QTest::newRow("text named png")
            << "k.png" << none << QByteArray("not an image at all") << QSize() << "" << unreadable << QSize();
        // These files hold only a PNG header. A side of 8193 or 40000, over the 8192 cap, gives
        // tooLarge, so the dimensions must be read from the header before any pixels are decoded.
        // A header within the cap still fails as unreadable, because there are no pixels to
        // decode.
        QTest::newRow("header over 8192 wide, no pixels")
            << "l.png" << none << headerOnly(8193, 16) << QSize() << "" << tooLarge << QSize();
        QTest::newRow("header over 8192 high, no pixels")
            << "m.png" << none << headerOnly(16, 40000) << QSize() << "" << tooLarge << QSize();
        QTest::newRow("header within the cap, no pixels")
            << "n.png" << none << headerOnly(100, 100) << QSize() << "" << unreadable << QSize();
    }
    void import()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, contentFormat);
        QFETCH(QByteArray, rawContent);
        QFETCH(QSize, size);
        QFETCH(QString, storedExtension);
        QFETCH(int, errorKind);
        QFETCH(QSize, storedSize);

        // A new environment for each row, so the avatars folder holds only this row's file when it
        // is listed.
        TempAppEnvironment env;
        QString path = m_sources.path() + QLatin1Char('/') + fileName;
        // Rows with no content format write raw bytes: text or a PNG header alone.
        if (contentFormat.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(rawContent);
        } else {
            QVERIFY(!writeImage(fileName, size, contentFormat.constData()).isEmpty());
        }

        QString stored;
        std::optional<AvatarImportError> error;
        try {
            stored = AvatarFiles::importCustomImage(path);
        } catch (const AvatarImportError &e) {
            error = e;
        }

        if (storedExtension.isEmpty()) {
            QVERIFY(error);
            QCOMPARE(int(error->kind()), errorKind);
            QVERIFY(storedFiles().isEmpty());
            return;
        }
        QVERIFY2(!error, error ? qPrintable(error->description()) : "");
        // The stored name is an uppercase UUID plus one of the three accepted extensions. The
        // extension follows the source name in lower case: "b.JPG" is stored as .jpg and "c.Jpeg"
        // as .jpeg.
        static const QRegularExpression form(QStringLiteral(
            "^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.(png|jpg|jpeg)$"));
        QVERIFY2(form.match(stored).hasMatch(), qPrintable(stored));
        QVERIFY(stored.endsWith(QLatin1Char('.') + storedExtension));
        QCOMPARE(storedFiles(), QStringList {stored});
        QImageReader reader(AvatarFiles::customImagePath(stored));
        // Reading the format from the bytes instead of the stored extension shows that the stored
        // content really is in the format its name claims.
        reader.setDecideFormatFromContent(true);
        QCOMPARE(reader.format(), contentFormat);
        QCOMPARE(reader.size(), storedSize);
    }

    void oversizedFileRefusedBeforeReading()
    {
        TempAppEnvironment env;
        const QString path = m_sources.path() + QStringLiteral("/huge.png");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(headerOnly(64, 64));
        // Growing the file makes it sparse, so the test never writes the full byte count to disk.
        // The header stays a small valid 64x64 one, so the refusal can only come from the byte
        // count checked before reading.
        QVERIFY(file.resize(AvatarFiles::kMaxSourceBytes + 1)); // sparse
        file.close();
        try {
            AvatarFiles::importCustomImage(path);
            QFAIL("imported an oversized file");
        } catch (const AvatarImportError &error) {
            QCOMPARE(error.kind(), AvatarImportError::Kind::tooLarge);
            QCOMPARE(error.description(), QStringLiteral("画像が大きすぎます（各辺8192ピクセル・50MBまで）"));
        }
        // `m_sources` is shared by every test, so this large file is removed here.
        QFile::remove(path);
    }

    void importCreatesFoldersOffTheGuiThread()
    {
        TempAppEnvironment env;
        // The data folder does not exist yet, so the import itself must create it.
        QVERIFY(!QDir(env.appDataFolder()).exists());
        const QString path = writeImage(QStringLiteral("fresh.png"), QSize(8, 8), "png");
        // Waits at most 10000 ms for the task and returns its stored name.
        const QString stored = runTask(AvatarFiles::importCustomImageAsync(path), 10000);
        QVERIFY(QFile::exists(env.appDataFolder() + QStringLiteral("/avatars/") + stored));
        // The folder and the image are this user's alone.
        const QFile::Permissions ownerOnly
            = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
        // The folder also carries the execute bits so that it can be entered. Qt reports the User
        // flags along with the Owner flags when the current user owns the file.
        QCOMPARE(
            QFileInfo(AvatarFiles::folder()).permissions(), ownerOnly | QFile::ExeOwner | QFile::ExeUser);
        QCOMPARE(QFileInfo(AvatarFiles::customImagePath(stored)).permissions(), ownerOnly);
    }

    void asyncImportRethrows()
    {
        TempAppEnvironment env;
        try {
            // Errors thrown inside the async task come back through `runTask` as the same
            // exception type.
            runTask(AvatarFiles::importCustomImageAsync(m_sources.path() + QStringLiteral("/missing.png")),
                10000);
            QFAIL("no error");
        } catch (const AvatarImportError &error) {
            QCOMPARE(error.kind(), AvatarImportError::Kind::unreadable);
            QVERIFY(error.description().startsWith(QStringLiteral("画像を読み込めませんでした")));
        }
    }

    void unwritableFolderStoresNothing()
    {
        TempAppEnvironment env;
        QVERIFY(QDir().mkpath(env.appDataFolder()));
        // A regular file where the avatars folder should go makes creating the folder fail, so the
        // import ends in writeFailed.
        QFile blocker(env.appDataFolder() + QStringLiteral("/avatars")); // a file where the folder goes
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString path = writeImage(QStringLiteral("ok.png"), QSize(8, 8), "png");
        try {
            AvatarFiles::importCustomImage(path);
            QFAIL("no error");
        } catch (const AvatarImportError &error) {
            QCOMPARE(error.kind(), AvatarImportError::Kind::writeFailed);
            QCOMPARE(error.description(), QStringLiteral("画像を保存できませんでした"));
        }
    }

    // Only a bare file name is accepted, and any refused name gives an empty path. The first row
    // shows that the name does not have to be a full UUID to pass.
    void customImagePathAcceptsBareNamesOnly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("uuid name") << "0A1B.png" << true;
        QTest::newRow("parent") << ".." << false;
        QTest::newRow("escape") << "../../etc/passwd" << false;
        QTest::newRow("absolute") << "/tmp/x.png" << false;
        QTest::newRow("backslash") << "a\\b.png" << false;
        QTest::newRow("empty") << "" << false;
    }
    void customImagePathAcceptsBareNamesOnly()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        TempAppEnvironment env;
        const QString path = AvatarFiles::customImagePath(name);
        QCOMPARE(!path.isEmpty(), accepted);
        // An accepted name is placed directly inside the avatars folder of the current data
        // folder.
        if (accepted)
            QCOMPARE(path, env.appDataFolder() + QStringLiteral("/avatars/") + name);
    }
};

QTEST_MAIN(TestAvatarFiles)
#include "tst_AvatarFiles.moc"
