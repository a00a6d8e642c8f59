#include "ui/export/ExportSheetViewModel.h"

#include "app/ToastManager.h"
#include "common/Clock.h"
#include "common/Logging.h"
#include "common/Text.h"
#include "ui/chat/DelayScheduler.h"
#include "ui/export/ChatExporter.h"
#include "ui/export/ExportFileFormat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

COLLOQUIN_LOG(lcExportSheet, "ExportSheet")

namespace {

// The folder of this run's last successful export; never stored.
QString &lastExportFolder()
{
    static QString folder;
    return folder;
}

// What the user is told when a save failed.
QString saveFailure(const QString &error)
{
    return QCoreApplication::translate("ExportSheet", "保存に失敗しました: %1").arg(error);
}

} // namespace

ExportSheetViewModel::ExportSheetViewModel(Session session, QList<Message> messages, const Clock &clock,
    ToastManager &toasts, DelayScheduler &scheduler, std::function<void(const QString &)> copyText,
    QObject *parent)
    : QObject(parent)
    , m_session(std::move(session))
    , m_messages(std::move(messages))
    , m_clock(clock)
    , m_toasts(&toasts)
    , m_scheduler(scheduler)
    , m_copyText(std::move(copyText))
{
}

ExportSheetViewModel::~ExportSheetViewModel() = default;

ExportContext ExportSheetViewModel::context() const
{
    return {QLocale(), QTimeZone::systemTimeZone(), m_clock.now()};
}

QString ExportSheetViewModel::proposedFileName() const
{
    return proposedFileName(m_session.title, m_selectedFormat);
}

QString ExportSheetViewModel::proposedFileName(const QString &title, ExportFormat format)
{
    QString name = title;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.replace(QLatin1Char(':'), QLatin1Char('-'));
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    return name + QLatin1Char('.') + ExportFileFormat::of(format).extension;
}

QString ExportSheetViewModel::saveFolder()
{
    if (!lastExportFolder().isEmpty() && QFileInfo(lastExportFolder()).isDir())
        return lastExportFolder();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

void ExportSheetViewModel::start()
{
    if (m_started)
        return;
    m_started = true;
    startGeneration();
}

void ExportSheetViewModel::select(ExportFormat format)
{
    if (format == m_selectedFormat)
        return;
    m_selectedFormat = format;
    Q_EMIT selectedFormatChanged();
    m_started = true;
    startGeneration();
}

ExportSheetViewModel::Generated ExportSheetViewModel::generate(
    Session session, QList<Message> messages, ExportFormat format, ExportContext context)
{
    Generated generated;
    generated.document = ChatExporter::generate(session, messages, format, context);
    generated.characterCount = Text::graphemeCount(generated.document);
    if (generated.characterCount > kPreviewLimit) {
        generated.preview = Text::graphemePrefix(generated.document, kPreviewLimit) + QLatin1Char('\n')
            + QCoreApplication::translate("ExportSheet", "…（以下省略）");
    } else {
        generated.preview = generated.document;
    }
    return generated;
}

void ExportSheetViewModel::startGeneration()
{
    const quint64 generation = ++m_generation;
    if (!m_generating) {
        m_generating = true;
        Q_EMIT generatingChanged();
    }
    // The worker gets its own copies: the records are shared, never changed, and this object may
    // be gone before it ends.
    QFuture<Generated> work = QtConcurrent::run(
        &ExportSheetViewModel::generate, m_session, m_messages, m_selectedFormat, context());
    work.then(this, [self = QPointer<ExportSheetViewModel>(this), generation](Generated generated) {
        if (self)
            self->land(generation, std::move(generated));
    });
}

void ExportSheetViewModel::land(quint64 generation, Generated generated)
{
    // A newer choice superseded this one while it ran.
    if (generation != m_generation)
        return;
    m_document = std::move(generated.document);
    m_characterCount = generated.characterCount;
    m_preview = std::move(generated.preview);
    m_generating = false;
    Q_EMIT documentChanged();
    Q_EMIT generatingChanged();
}

void ExportSheetViewModel::copy()
{
    if (!canCopy())
        return;
    m_copyText(m_document);
    setCopied(true);
    // Each copy resets on its own, two seconds after it; the reset goes with this object.
    m_scheduler.schedule(kCopiedDuration, this, [this] { setCopied(false); });
}

void ExportSheetViewModel::setCopied(bool copied)
{
    if (copied == m_copied)
        return;
    m_copied = copied;
    Q_EMIT copiedChanged();
}

std::optional<QString> ExportSheetViewModel::writeDocument(const QString &path, const QString &document)
{
    QSaveFile file(path);
    // Never write into the target itself: a failure must leave it as it was.
    file.setDirectWriteFallback(false);
    // Unbuffered: a buffered tail that fails to reach the disk when the file is flushed at
    // commit would go unnoticed, and the shortened file would replace the target.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    const QByteArray bytes = document.toUtf8();
    qint64 written = 0;
    while (written < bytes.size()) {
        // A short write is followed by one that fails with the reason (disk full, too large).
        const qint64 step = file.write(bytes.constData() + written, bytes.size() - written);
        if (step <= 0) {
            // Read before anything else replaces it; the temporary file goes with `file`.
            const QString error = file.errorString();
            file.cancelWriting();
            return error;
        }
        written += step;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

void ExportSheetViewModel::saveTo(const QString &path)
{
    if (!canSave())
        return;
    m_saving = true;
    Q_EMIT savingChanged();
    const QString folder = QFileInfo(path).absolutePath();
    QFuture<std::optional<QString>> write
        = QtConcurrent::run(&ExportSheetViewModel::writeDocument, path, m_document);
    // Lands through the toasts, which outlive the sheet: a write still running when the sheet
    // closes completes, and its failure is not lost.
    QPointer<ToastManager> toasts = m_toasts;
    write.then(toasts ? static_cast<QObject *>(toasts.data()) : this,
        [self = QPointer<ExportSheetViewModel>(this), toasts, folder](std::optional<QString> error) {
            if (self) {
                self->finishSave(folder, error);
                return;
            }
            if (!error) {
                lastExportFolder() = folder;
                return;
            }
            const QString message = saveFailure(*error);
            qCWarning(lcExportSheet, "Failed to save the export after its sheet closed: %s",
                qUtf8Printable(*error));
            if (toasts)
                toasts->show(
                    QStringLiteral("exclamationmark.triangle.fill"), message, ToastManager::ToastType::Error);
        });
}

void ExportSheetViewModel::finishSave(const QString &folder, const std::optional<QString> &error)
{
    m_saving = false;
    Q_EMIT savingChanged();
    if (!error) {
        lastExportFolder() = folder;
        return;
    }
    qCWarning(lcExportSheet, "Failed to save the export: %s", qUtf8Printable(*error));
    setSaveError(saveFailure(*error));
}

void ExportSheetViewModel::clearSaveError()
{
    setSaveError(std::nullopt);
}

void ExportSheetViewModel::setSaveError(const std::optional<QString> &error)
{
    if (error == m_saveError)
        return;
    m_saveError = error;
    Q_EMIT saveErrorChanged();
}
