#pragma once

#include "model/Message.h"
#include "model/Session.h"
#include "ui/export/ExportContext.h"
#include "ui/export/ExportFormat.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class Clock;
class DelayScheduler;
class ToastManager;

// The state of one export sheet: the chosen format, its document with the character count and
// the preview, and copying and saving it. The records are the ones the chat held when the sheet
// opened; nothing is read from or written to the database.
//
// Generating, counting and writing run on worker threads with copies of their inputs; a result
// lands only while this object lives and only when no newer generation has started. A write
// still running when the object goes completes; a failure is then reported as an error toast.
// GUI thread only.
class ExportSheetViewModel : public QObject
{
    Q_OBJECT

public:
    // The preview shows at most this many characters of a document, then a note that it goes on.
    static constexpr qsizetype kPreviewLimit = 100000;
    static constexpr std::chrono::milliseconds kCopiedDuration {2000};

    // `copyText` puts a text on the clipboard. Clock, toasts and scheduler must outlive every
    // write and reset this object starts.
    ExportSheetViewModel(Session session, QList<Message> messages, const Clock &clock, ToastManager &toasts,
        DelayScheduler &scheduler, std::function<void(const QString &)> copyText, QObject *parent = nullptr);
    ~ExportSheetViewModel() override;

    const Session &session() const { return m_session; }
    const QList<Message> &messages() const { return m_messages; }

    ExportFormat selectedFormat() const { return m_selectedFormat; }
    // The whole document of the selected format once generated; empty before.
    const QString &document() const { return m_document; }
    // User-perceived characters of the whole document.
    qsizetype characterCount() const { return m_characterCount; }
    // The document, cut after kPreviewLimit characters with a closing note line.
    const QString &previewText() const { return m_preview; }
    bool isGenerating() const { return m_generating; }
    bool isSaving() const { return m_saving; }
    bool isCopied() const { return m_copied; }
    const std::optional<QString> &saveError() const { return m_saveError; }
    // Copying and saving need a finished document; saving also no write under way.
    bool canCopy() const { return m_started && !m_generating; }
    bool canSave() const { return m_started && !m_generating && !m_saving; }

    // The file name proposed for the selected format, and the folder the save dialog opens in:
    // this run's last export folder, else Documents, else home.
    QString proposedFileName() const;
    static QString proposedFileName(const QString &title, ExportFormat format);
    static QString saveFolder();

    // The first generation, for the initial format; the sheet calls it when it is first shown.
    void start();
    // Another format generates its document; the one already selected changes nothing.
    void select(ExportFormat format);
    // The whole document to the clipboard; "copied" for two seconds.
    void copy();
    // Writes the document, as it is now, to `path` atomically in UTF-8.
    void saveTo(const QString &path);
    void clearSaveError();

    // The context the writers get: the desktop's locale and zone and the clock's now.
    ExportContext context() const;

    // Writes `document` to `path` through a temporary file that replaces the target only when
    // complete; nothing partial stays behind. The error text on failure.
    static std::optional<QString> writeDocument(const QString &path, const QString &document);

    struct Generated
    {
        QString document;
        qsizetype characterCount = 0;
        QString preview;
    };
    // Document, count and preview of one format; runs on a worker.
    static Generated generate(
        Session session, QList<Message> messages, ExportFormat format, ExportContext context);

Q_SIGNALS:
    void selectedFormatChanged();
    // Document, count and preview changed together.
    void documentChanged();
    void generatingChanged();
    void savingChanged();
    void copiedChanged();
    void saveErrorChanged();

private:
    void startGeneration();
    void land(quint64 generation, Generated generated);
    void finishSave(const QString &folder, const std::optional<QString> &error);
    void setCopied(bool copied);
    void setSaveError(const std::optional<QString> &error);

    Session m_session;
    QList<Message> m_messages;
    const Clock &m_clock;
    QPointer<ToastManager> m_toasts;
    DelayScheduler &m_scheduler;
    std::function<void(const QString &)> m_copyText;

    ExportFormat m_selectedFormat = ExportFormat::Minutes;
    bool m_started = false;
    QString m_document;
    qsizetype m_characterCount = 0;
    QString m_preview;
    quint64 m_generation = 0;
    bool m_generating = false;
    bool m_saving = false;
    bool m_copied = false;
    std::optional<QString> m_saveError;
};
