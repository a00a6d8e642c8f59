/*
 * Tests ExportSheetViewModel without widgets. start() and select() generate the chosen format on
 * pool threads, and the document arrives as one documentChanged through the event loop, with a
 * newer choice overriding older ones. copy() hands the whole document to a clipboard callback and
 * schedules a two-second reset. saveTo() writes off-thread, leaves no partial or temporary file on
 * failure, and reports errors through saveError(), or through a toast once the model is gone.
 * Fixture records clipboard writes in a list, and FileSizeLimit makes writes fail on demand.
 */
#include "app/ToastManager.h"
#include "common/Text.h"
#include "support/TestTime.h"
#include "ui/ChatViewFakes.h"
#include "ui/ExportFixture.h"
#include "ui/export/ChatExporter.h"
#include "ui/export/ExportSheetViewModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <cerrno>
#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace {

// The members clock, toasts, scheduler and clipboard are declared before vm, so they exist when vm
// takes them. vm is a unique_ptr so tests can destroy the model early with reset().
struct Fixture
{
    explicit Fixture(const Session &session = ExportFixture::session(),
        const QList<Message> &messages = ExportFixture::messages())
        : toasts(std::chrono::milliseconds(3000))
        , vm(std::make_unique<ExportSheetViewModel>(session, messages, clock, toasts, scheduler,
              [this](const QString &text) { clipboard.append(text); }))
    {
    }

    ~Fixture()
    {
        // Workers still holding results finish before the objects they report to go.
        QThreadPool::globalInstance()->waitForDone();
        // Handles the queued results of those workers while the fixture's members still exist.
        QCoreApplication::processEvents();
    }

    // The reference document, built synchronously from the model's own session, messages and
    // context.
    QString expected(ExportFormat format) const
    {
        return ChatExporter::generate(vm->session(), vm->messages(), format, vm->context());
    }

    // Unlike the sheet fixture, there is no preview build to wait for here.
    bool settled() { return !vm->isGenerating() && !vm->isSaving(); }

    ManualClock clock {QDateTime(QDate(2025, 3, 5), QTime(1, 2, 3), QTimeZone::utc())};
    ToastManager toasts;
    ManualScheduler scheduler;
    QStringList clipboard;
    std::unique_ptr<ExportSheetViewModel> vm;
};

// The files in `folder`, temporary ones included.
QStringList filesIn(const QString &folder)
{
    // Hidden and System make leftover temporary files show up in the listing whatever their names.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A missing file yields a marker instead of empty bytes, so it cannot pass for an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The process may write no file larger than `bytes` while this lives; writing past the limit
// fails with EFBIG instead of killing the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Ignores the signal before lowering the limit, and keeps the old handler and limit for
        // the destructor to restore.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        // Only the soft limit changes and the hard limit stays, so raising it back needs no
        // privilege.
        limit.rlim_cur = bytes;
        // Tests check active(), so a limit that failed to apply cannot let a write succeed
        // unnoticed.
        m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool active() const { return m_active; }

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
    bool m_active = false;
};

} // namespace

class TestExportSheetViewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensOnMinutesAndGeneratesOffTheCallersThread()
    {
        Fixture f;
        QCOMPARE(f.vm->selectedFormat(), ExportFormat(ExportFormat::Minutes));
        QVERIFY(f.vm->document().isEmpty());
        QSignalSpy documents(f.vm.get(), &ExportSheetViewModel::documentChanged);
        f.vm->start();
        // The result arrives through the event loop, never inside the call.
        QVERIFY(f.vm->isGenerating());
        // While generating there is nothing to copy or save.
        QVERIFY(!f.vm->canCopy() && !f.vm->canSave());
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(), 10000);
        QCOMPARE(documents.size(), 1);
        QCOMPARE(f.vm->document(), f.expected(ExportFormat::Minutes));
        QCOMPARE(f.vm->characterCount(), Text::graphemeCount(f.vm->document()));
        QCOMPARE(f.vm->previewText(), f.vm->document());
        // With a document already made, a second start generates nothing.
        f.vm->start();
        QVERIFY(!f.vm->isGenerating());
    }

    void switchingRegeneratesOnlyForAnotherFormat()
    {
        Fixture f;
        f.vm->start();
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(), 10000);
        QSignalSpy documents(f.vm.get(), &ExportSheetViewModel::documentChanged);
        // Another format regenerates. Choosing the same format again below starts nothing and
        // emits nothing.
        f.vm->select(ExportFormat::Html);
        QVERIFY(f.vm->isGenerating());
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(), 10000);
        QCOMPARE(f.vm->document(), f.expected(ExportFormat::Html));
        QCOMPARE(documents.size(), 1);
        f.vm->select(ExportFormat::Html);
        QVERIFY(!f.vm->isGenerating());
        QCOMPARE(documents.size(), 1);
    }

    void aNewerChoiceSupersedesTheRunningOne()
    {
        Fixture f;
        f.vm->start();
        f.vm->select(ExportFormat::Markdown);
        // Up to three generations may be running now. The spy is attached after the choices, so it
        // counts only deliveries.
        f.vm->select(ExportFormat::Html);
        QSignalSpy documents(f.vm.get(), &ExportSheetViewModel::documentChanged);
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(), 10000);
        // Waits for every worker, not only the one settled() tracks, so a result from an earlier
        // choice would have arrived by now.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        // Only the last choice lands, whatever order the workers end in.
        QCOMPARE(documents.size(), 1);
        QCOMPARE(f.vm->selectedFormat(), ExportFormat(ExportFormat::Html));
        QCOMPARE(f.vm->document(), f.expected(ExportFormat::Html));
    }

    void copyPutsTheWholeDocumentAndResetsAfterTwoSeconds()
    {
        Fixture f;
        f.vm->copy(); // nothing generated yet: nothing to copy
        QVERIFY(f.clipboard.isEmpty());
        f.vm->start();
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(), 10000);
        f.vm->copy();
        f.vm->copy();
        QCOMPARE(f.clipboard, QStringList({f.vm->document(), f.vm->document()}));
        QVERIFY(f.vm->isCopied());
        // Each copy schedules its own reset of 2000 ms, and both are still pending.
        QCOMPARE(f.scheduler.pending.size(), 2);
        QCOMPARE(f.scheduler.pending.first().delay, std::chrono::milliseconds(2000));
        // The first reset ends "copied", whatever came after it.
        f.scheduler.runNext();
        QVERIFY(!f.vm->isCopied());
        // The remaining reset belongs to the model and goes with it.
        f.vm.reset();
        QVERIFY(!f.scheduler.pending.first().context);
        f.scheduler.runNext();
    }

    void proposedFileName_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("name");
        // The slash and colon become hyphens and the space an underscore, so "a/b: c" gives
        // a-b-_c. Minutes shares Markdown's .md suffix.
        QTest::newRow("markdown") << "a/b: c" << int(ExportFormat::Markdown) << "a-b-_c.md";
        QTest::newRow("minutes") << "a/b: c" << int(ExportFormat::Minutes) << "a-b-_c.md";
        QTest::newRow("html") << "a/b: c" << int(ExportFormat::Html) << "a-b-_c.html";
        // An empty title leaves only the suffix.
        QTest::newRow("empty title") << "" << int(ExportFormat::Markdown) << ".md";
        QTest::newRow("empty title html") << "" << int(ExportFormat::Html) << ".html";
        // The ideographic space U+3000 is kept, and only the two ASCII spaces become underscores.
        QTest::newRow("only ascii space changes")
            << QStringLiteral(" 設計\u3000レビュー ") << int(ExportFormat::Html)
            << QStringLiteral("_設計\u3000レビュー_.html");
    }
    void proposedFileName()
    {
        QFETCH(QString, title);
        QFETCH(int, format);
        QFETCH(QString, name);
        // proposedFileName is static, so names are checked without a model.
        QCOMPARE(ExportSheetViewModel::proposedFileName(title, ExportFormat::Value(format)), name);
    }

    void savingWritesTheExactBytes()
    {
        QTemporaryDir dir;
        Fixture f;
        f.vm->start();
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(), 10000);
        const QString path = dir.filePath(QStringLiteral("minutes.md"));
        // The earlier file is longer than nothing, so the check below shows the save replaces it
        // instead of leaving old bytes after the new document.
        writeFile(path, "an earlier export that is much longer than nothing");
        f.vm->saveTo(path);
        QVERIFY(f.vm->isSaving());
        QVERIFY(!f.vm->canSave());
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(), 10000);
        QCOMPARE(readFile(path), f.vm->document().toUtf8());
        QCOMPARE(f.vm->saveError(), std::nullopt);
        // Only the target remains, with no temporary file beside it.
        QCOMPARE(filesIn(dir.path()), QStringList({QStringLiteral("minutes.md")}));
        // The next save dialog opens where this export went.
        QCOMPARE(ExportSheetViewModel::saveFolder(), QFileInfo(dir.path()).absoluteFilePath());
    }

    void failedSaves_data()
    {
        QTest::addColumn<bool>("underARegularFile");
        QTest::addColumn<bool>("earlierFile");
        QTest::newRow("path under a regular file") << true << false;
        QTest::newRow("write cut short, no earlier file") << false << false;
        QTest::newRow("write cut short, earlier file kept") << false << true;
    }
    // A failed write says so and leaves no partial file, no temporary file and any earlier file
    // as it was. Under a regular file even root cannot write; the size limit cuts any write.
    void failedSaves()
    {
        QFETCH(bool, underARegularFile);
        QFETCH(bool, earlierFile);
        QTemporaryDir dir;
        Fixture f;
        f.vm->select(ExportFormat::Html);
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(), 10000);
        // The document must be well over the 1024-byte limit set below, so the write is surely
        // cut.
        QVERIFY(f.vm->document().toUtf8().size() > 4096);
        const QByteArray earlier = "earlier";
        QString path = dir.filePath(QStringLiteral("export.html"));
        if (underARegularFile) {
            writeFile(dir.filePath(QStringLiteral("plain")), earlier);
            // plain is a regular file, so creating plain/export.html fails with ENOTDIR.
            path = dir.filePath(QStringLiteral("plain/export.html"));
        }
        if (earlierFile)
            writeFile(path, earlier);
        // The listing before the save must match the listing after it.
        const QStringList before = filesIn(dir.path());
        {
            // The limit lives only through the save and its wait. Its destructor restores the old
            // limit before the later writes.
            std::unique_ptr<FileSizeLimit> limit;
            if (!underARegularFile) {
                limit = std::make_unique<FileSizeLimit>(1024);
                QVERIFY(limit->active());
            }
            f.vm->saveTo(path);
            QTRY_VERIFY_WITH_TIMEOUT(f.settled(), 10000);
        }
        QVERIFY(f.vm->saveError());
        QVERIFY2(f.vm->saveError()->startsWith(QStringLiteral("保存に失敗しました: ")),
            qPrintable(*f.vm->saveError()));
        const QString reason = f.vm->saveError()->mid(QStringLiteral("保存に失敗しました: ").size());
        // The text after the prefix is the system message for the expected errno.
        QCOMPARE(reason, qt_error_string(underARegularFile ? ENOTDIR : EFBIG));
        QCOMPARE(filesIn(dir.path()), before);
        if (earlierFile)
            QCOMPARE(readFile(path), earlier);
        else
            QVERIFY(!QFileInfo::exists(path));

        // A later successful save leaves the error shown until it is closed.
        const QString good = dir.filePath(QStringLiteral("good.html"));
        // good.html is written with no size limit, since that limit went out of scope.
        f.vm->saveTo(good);
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(), 10000);
        QCOMPARE(readFile(good), f.vm->document().toUtf8());
        // The earlier error stays until clearSaveError().
        QVERIFY(f.vm->saveError());
        f.vm->clearSaveError();
        QCOMPARE(f.vm->saveError(), std::nullopt);
    }

    void aWriteOutlivesTheSheetAndReportsItsFailure()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("plain")), "x");
        Fixture f;
        f.vm->start();
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(), 10000);
        f.vm->saveTo(dir.filePath(QStringLiteral("ok.md")));
        // The model is destroyed right after saveTo, yet the write still completes.
        f.vm.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("ok.md"))));
        // A write that succeeds after the model is gone raises no toast.
        QCOMPARE(f.toasts.currentToast(), std::nullopt);

        Fixture g;
        g.vm->start();
        QTRY_VERIFY_WITH_TIMEOUT(g.settled(), 10000);
        // The write waits behind a held task until the sheet is gone, however fast the disk.
        QThreadPool *pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        // One pool thread is taken by a task waiting on the semaphore. The save can therefore
        // start only after the release, and that comes after the model is destroyed.
        pool->setMaxThreadCount(1);
        QSemaphore held;
        pool->start([&held] { held.acquire(); });
        // plain/lost.md lies under a regular file, so this write fails.
        g.vm->saveTo(dir.filePath(QStringLiteral("plain/lost.md")));
        g.vm.reset();
        held.release();
        pool->waitForDone();
        pool->setMaxThreadCount(threads);
        // With the model gone, the failure reaches the fixture's ToastManager as an error toast.
        QTRY_VERIFY_WITH_TIMEOUT(g.toasts.currentToast().has_value(), 10000);
        QCOMPARE(g.toasts.currentToast()->type, ToastManager::ToastType::Error);
        QVERIFY(g.toasts.currentToast()->message.startsWith(QStringLiteral("保存に失敗しました: ")));
    }

    void aLongSessionIsCountedWholeAndPreviewedCut()
    {
        // 5000 messages give a document longer than kPreviewLimit graphemes.
        const ExportFixture::LargeConversation large = ExportFixture::largeConversation(5000);
        Fixture f(large.session, large.messages);
        f.vm->select(ExportFormat::Markdown);
        QVERIFY(f.vm->isGenerating());
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(), 60000);
        const QString note = QStringLiteral("\n…（以下省略）");
        QVERIFY(f.vm->characterCount() > ExportSheetViewModel::kPreviewLimit);
        QCOMPARE(f.vm->characterCount(), Text::graphemeCount(f.vm->document()));
        QVERIFY(f.vm->previewText().endsWith(note));
        // Without the note, the preview is exactly kPreviewLimit graphemes and a prefix of the
        // whole document.
        const QString shown = f.vm->previewText().chopped(note.size());
        QCOMPARE(Text::graphemeCount(shown), ExportSheetViewModel::kPreviewLimit);
        QVERIFY(f.vm->document().startsWith(shown));
        // Copy takes the whole document, not the cut preview.
        f.vm->copy();
        QCOMPARE(f.clipboard, QStringList({f.vm->document()}));
    }
};

// The model needs no widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestExportSheetViewModel)
#include "tst_ExportSheetViewModel.moc"
