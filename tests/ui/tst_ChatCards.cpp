/*
 * Tests for the cards that show files in chat: AttachmentCardView for a message attachment and
 * WorkspaceArtifactCardView for a workspace file, each shown as an image view for a readable image
 * and as a file card otherwise. ChatImageCache measures, fits and decodes images. ChatOpener
 * passes open and reveal requests to recording fakes that keep the paths in opened and revealed.
 * init prepares the folders, recorders, opener, cache and the ChatEnvironment every card is built
 * with. Each test writes real files, builds a card, clicks it or calls open, reveal or a menu
 * action, and compares the recorded canonical paths.
 */
#include "ui/ChatViewFakes.h"
#include "ui/chat/AttachmentCardView.h"
#include "ui/chat/ChatImageCache.h"
#include "ui/chat/ChatImageView.h"
#include "ui/chat/ChatOpener.h"
#include "ui/chat/FileCardView.h"
#include "ui/chat/WorkspaceArtifactCardView.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestChatCards : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // m_root belongs to the test object, so all tests share one root and files from earlier
        // tests stay; init only makes sure both folders exist.
        QVERIFY(m_root.isValid());
        m_workspace = m_root.filePath(QStringLiteral("workspace"));
        m_attachments = m_root.filePath(QStringLiteral("attachments"));
        QDir().mkpath(m_workspace);
        QDir().mkpath(m_attachments);
        // The recorders are reset, and the opener and cache rebuilt, before each test, so recorded
        // paths and cached images never carry over.
        m_urls = RecordingUrlOpener();
        m_files = RecordingFileOpener();
        m_opener = std::make_unique<ChatOpener>(m_urls, m_files, m_workspace, m_attachments);
        m_cache = std::make_unique<ChatImageCache>();
        // m_environment holds raw pointers to m_opener and m_cache, so it is rebuilt after them.
        m_environment = ChatEnvironment {m_opener.get(), nullptr, m_cache.get(), m_workspace, {}};
    }

    void imageAttachmentTakesItsSizeAtOnceAndOpens()
    {
        // 600×300 is halved to 300×150. The view takes that size when built, before the decode
        // finishes, and the decoded image arrives later, hence QTRY_VERIFY.
        const QString path = writeImage(m_attachments + QStringLiteral("/wide.png"), QSize(600, 300));
        AttachmentCardView card(
            attachment(QStringLiteral("wide.png"), path, QStringLiteral("image/png")), m_environment);
        QVERIFY(card.imageView());
        QVERIFY(!card.fileCard());
        QCOMPARE(card.imageView()->size(), QSize(300, 150));
        QTRY_VERIFY(card.imageView()->hasImage());
        QCOMPARE(card.imageView()->image().size(), QSize(300, 150));

        QTest::mouseClick(card.imageView(), Qt::LeftButton);
        // The recorded path is the canonical one, not the path as written.
        QCOMPARE(m_files.opened, QStringList {QFileInfo(path).canonicalFilePath()});
    }

    // Each row lacks a usable image: the file is missing, its bytes do not decode, its type is not
    // an image, or no path is stored. All give a doc.fill file card, and only rows that wrote the
    // file record an open.
    void attachmentFallsBackToFileCard_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<bool>("writeFile");
        QTest::addColumn<bool>("storePath");
        QTest::newRow("deleted image")
            << QStringLiteral("gone.png") << QStringLiteral("image/png") << false << true;
        QTest::newRow("image type, not an image")
            << QStringLiteral("fake.png") << QStringLiteral("image/png") << true << true;
        QTest::newRow("pdf") << QStringLiteral("report.pdf") << QStringLiteral("application/pdf") << true
                             << true;
        QTest::newRow("no stored path")
            << QStringLiteral("x.png") << QStringLiteral("image/png") << false << false;
    }

    void attachmentFallsBackToFileCard()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, mimeType);
        QFETCH(bool, writeFile);
        QFETCH(bool, storePath);
        const QString path = m_attachments + QLatin1Char('/') + fileName;
        if (writeFile)
            writeBytes(path, "%PDF-1.4 not an image");
        MessageAttachment record = attachment(fileName, storePath ? path : QString(), mimeType);
        // 1536 × 1024 bytes is 1.5 units of 1024 × 1024, shown as 1.5 MB.
        record.fileSize = 1536 * 1024;
        AttachmentCardView card(record, m_environment);
        QVERIFY(!card.imageView());
        QVERIFY(card.fileCard());
        QCOMPARE(card.fileCard()->symbol(), QStringLiteral("doc.fill"));
        QCOMPARE(card.fileCard()->nameLabel()->text(), fileName);
        QCOMPARE(card.fileCard()->sizeLabel()->text(), QStringLiteral("1.5 MB"));

        QTest::mouseClick(card.fileCard(), Qt::LeftButton);
        const QStringList expected
            = writeFile ? QStringList {QFileInfo(path).canonicalFilePath()} : QStringList();
        QCOMPARE(m_files.opened, expected); // a missing file or no path: nothing is asked
    }

    // Files whose canonical path lies outside the workspace and attachments folders are refused.
    // Here that covers an attachment stored elsewhere and a workspace symlink that resolves
    // elsewhere, and neither is opened nor revealed.
    void filesOutsideTheRootsAreNeitherOpenedNorRevealed()
    {
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath(QStringLiteral("secret.txt"));
        writeBytes(outside, "x");
        // A link inside the workspace that leads outside it.
        const QString link = m_workspace + QStringLiteral("/escape.txt");
        QVERIFY(QFile::link(outside, link));

        AttachmentCardView foreign(
            attachment(QStringLiteral("secret.txt"), outside, QStringLiteral("text/plain")), m_environment);
        foreign.open();
        WorkspaceArtifactCardView escaping(artifact(QStringLiteral("escape.txt"), link), m_environment);
        escaping.open();
        escaping.reveal();
        QVERIFY(m_files.opened.isEmpty());
        QVERIFY(m_files.revealed.isEmpty());
    }

    // Only a decodable image gets an image view. HEIC counts as an image extension, as the last
    // check shows, but with no reader the file shows as a doc card; svg gets the photo symbol yet
    // no image view.
    void artifactForms_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("isImage");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("png") << QStringLiteral("chart.png") << true << QStringLiteral("photo");
        QTest::newRow("capital HEIC without a reader")
            << QStringLiteral("IMG.HEIC") << false << QStringLiteral("doc");
        QTest::newRow("markdown") << QStringLiteral("plan.md") << false << QStringLiteral("doc.text");
        QTest::newRow("python") << QStringLiteral("main.py") << false
                                << QStringLiteral("chevron.left.forwardslash.chevron.right");
        QTest::newRow("no extension") << QStringLiteral("README") << false << QStringLiteral("doc");
        QTest::newRow("svg is no image kind")
            << QStringLiteral("logo.svg") << false << QStringLiteral("photo");
    }

    void artifactForms()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, isImage);
        QFETCH(QString, symbol);
        const QString path = m_workspace + QLatin1Char('/') + fileName;
        if (isImage)
            writeImage(path, QSize(100, 400));
        else
            writeBytes(path, "not an image");
        WorkspaceArtifactCardView card(artifact(fileName, path), m_environment);
        QCOMPARE(bool(card.imageView()), isImage);
        QCOMPARE(!card.fileCard(), isImage);
        if (isImage) {
            // 100×400 is scaled by 0.75 to 75×300, while an attachment fits the same shape into
            // 50×200, so artifact bounds are taller.
            QCOMPARE(card.imageView()->size(), QSize(75, 300));
            QVERIFY(card.findChildren<QLabel *>().size() >= 3); // the footer: symbol, name, size
        } else {
            QCOMPARE(card.fileCard()->symbol(), symbol);
        }
        QVERIFY(WorkspaceArtifactCardView::hasImageExtension(QStringLiteral("A.HEIC")));
    }

    // A plain file is opened, while a file with the owner execute bit and a .desktop file are only
    // revealed in the file manager.
    void artifactOpensOrRevealsExecutables()
    {
        const QString plain = m_workspace + QStringLiteral("/out.txt");
        writeBytes(plain, "text");
        const QString script = m_workspace + QStringLiteral("/build");
        writeBytes(script, "#!/bin/sh\n");
        QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
        const QString desktop = m_workspace + QStringLiteral("/app.desktop");
        writeBytes(desktop, "[Desktop Entry]\nType=Application\nExec=true\n");

        for (const QString &path : {plain, script, desktop}) {
            WorkspaceArtifactCardView card(artifact(QFileInfo(path).fileName(), path), m_environment);
            QTest::mouseClick(card.fileCard(), Qt::LeftButton);
        }
        // Expected paths are built from the canonical workspace path, since the opener records
        // canonical paths.
        const QString base = QDir(m_workspace).canonicalPath();
        QCOMPARE(m_files.opened, QStringList {base + QStringLiteral("/out.txt")});
        QCOMPARE(m_files.revealed,
            (QStringList {base + QStringLiteral("/build"), base + QStringLiteral("/app.desktop")}));
    }

    void artifactMenuRevealsInTheFileManager()
    {
        const QString path = m_workspace + QStringLiteral("/chart.png");
        writeImage(path, QSize(10, 10));
        WorkspaceArtifactCardView card(artifact(QStringLiteral("chart.png"), path), m_environment);
        // With a null parent, the menu is held by unique_ptr and deleted at scope end.
        std::unique_ptr<QMenu> menu(card.createContextMenu(nullptr));
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions()[0]->text(), QStringLiteral("ファイルマネージャで表示"));
        // The single action reveals the file, even for an image, and opens nothing.
        menu->actions()[0]->trigger();
        QCOMPARE(m_files.revealed, QStringList {QFileInfo(path).canonicalFilePath()});
        QVERIFY(m_files.opened.isEmpty());
    }

    void cacheShowsAChangedFileAnew()
    {
        const QString path = writeImage(m_workspace + QStringLiteral("/p.png"), QSize(40, 20), Qt::red);
        QImage first;
        // The first request decodes asynchronously, so first is filled only after the event loop
        // runs.
        m_cache->request(path, QSize(40, 20), this, [&](const QImage &image) { first = image; });
        QTRY_VERIFY(!first.isNull());
        bool synchronous = false;
        // A second request for the same path and size is answered from the cache inside the call.
        m_cache->request(path, QSize(40, 20), this, [&](const QImage &) { synchronous = true; });
        QVERIFY(synchronous); // cached

        writeImage(path, QSize(40, 20), Qt::blue);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Moving the modification time five seconds ahead makes the change visible even when the
        // rewrite lands on the same timestamp as the first write; the next request then decodes
        // anew and reads blue.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
        file.close();
        QImage second;
        m_cache->request(path, QSize(40, 20), this, [&](const QImage &image) { second = image; });
        QTRY_VERIFY(!second.isNull());
        QCOMPARE(QColor(second.pixel(5, 5)), QColor(Qt::blue));
    }

    void rotatedPhotoIsMeasuredUpright()
    {
        // A camera's portrait photo: stored landscape, turned by its orientation tag.
        QImage stored(400, 100, QImage::Format_RGB32);
        stored.fill(Qt::green);
        const QString path = m_workspace + QStringLiteral("/portrait.jpg");
        QImageWriter writer(path, "jpeg");
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        QVERIFY(writer.write(stored));
        // imageSize applies the orientation tag: the stored 400×100 turned 90 degrees measures
        // 100×400. That fits to 50×200, and decode returns that size.
        QCOMPARE(ChatImageCache::imageSize(path), QSize(100, 400));
        const QSize display = ChatImageCache::fitted(QSize(100, 400), AttachmentCardView::kImageBounds);
        QCOMPARE(display, QSize(50, 200));
        QCOMPARE(ChatImageCache::decode(path, display).size(), QSize(50, 200));
    }

    void fittingKeepsTheAspect()
    {
        // 4000×3000 scaled by 200/3000 gives 266.67×200, and the width is cut to 266. A 10×10
        // image is enlarged to 200×200, so small images grow to the bounds. A missing file has an
        // invalid size.
        QCOMPARE(ChatImageCache::fitted(QSize(4000, 3000), QSize(300, 200)), QSize(266, 200));
        QCOMPARE(ChatImageCache::fitted(QSize(10, 10), QSize(300, 200)), QSize(200, 200));
        QVERIFY(!ChatImageCache::imageSize(m_workspace + QStringLiteral("/none.png")).isValid());
    }

private:
    // An empty path leaves filePath at its default, and fileSize defaults to 2048 bytes.
    static MessageAttachment attachment(const QString &name, const QString &path, const QString &mimeType)
    {
        MessageAttachment record;
        record.fileName = name;
        if (!path.isEmpty())
            record.filePath = path;
        record.mimeType = mimeType;
        record.fileSize = 2048;
        return record;
    }

    static WorkspaceArtifact artifact(const QString &name, const QString &path)
    {
        WorkspaceArtifact record;
        record.fileName = name;
        record.filePath = path;
        record.fileSize = 100;
        return record;
    }

    static QString writeImage(const QString &path, const QSize &size, Qt::GlobalColor color = Qt::darkCyan)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        // QVERIFY returns from the enclosing function on failure, so it sits in a void lambda. A
        // failure is still recorded, but only the lambda returns and the helper goes on.
        [&] { QVERIFY(image.save(path, "PNG")); }();
        return path;
    }

    static void writeBytes(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        [&] { QVERIFY(file.open(QIODevice::WriteOnly)); }();
        file.write(bytes);
    }

    // Created once with the test object, not once per test.
    QTemporaryDir m_root;
    QString m_workspace;
    QString m_attachments;
    RecordingUrlOpener m_urls;
    RecordingFileOpener m_files;
    std::unique_ptr<ChatOpener> m_opener;
    std::unique_ptr<ChatImageCache> m_cache;
    // Declared after m_opener and m_cache, so it is destroyed before the objects it points to.
    ChatEnvironment m_environment;
};

QTEST_MAIN(TestChatCards)
#include "tst_ChatCards.moc"
