#pragma once

#include "storage/AttachmentError.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QString>
#include <QThreadPool>

#include <variant>

// Copies files the user attaches into the application's attachments folder, each under a
// fresh upper-case UUID name with the original extension when that is a plain one (1 to 10
// ASCII letters or digits; see storedExtension). Stored copies are never deleted here. The
// folder and the copies are private (0700 and 0600): attachments are the user's own files.
class AttachmentManager
{
public:
    struct SavedFile
    {
        QString path; // absolute path of the stored copy
        QString mimeType;
        qint64 size = 0;

        bool operator==(const SavedFile &) const = default;
    };

    // The process-wide instance over <data folder>/attachments.
    static AttachmentManager &shared();

    // Creates `baseDir` with its parents, or closes it to others when it exists; a failure
    // surfaces on the first save instead.
    explicit AttachmentManager(QString baseDir);
    AttachmentManager(const AttachmentManager &) = delete;
    AttachmentManager &operator=(const AttachmentManager &) = delete;

    const QString &baseDir() const { return m_baseDir; }

    // Blocking forms, safe from any thread (every save writes a new name). Throw
    // AttachmentError. A copy whose attributes cannot be read afterwards stays behind.
    SavedFile saveFile(const QString &sourcePath) const;
    // Pasted data without an extension in `fileName` is stored as PNG; one with an extension
    // that is not plain is stored without one.
    SavedFile saveData(const QByteArray &data, const QString &fileName) const;

    // The same on the manager's own single worker thread, one save at a time, so the caller's
    // thread never blocks on a large copy. Throw AttachmentError.
    QCoro::Task<SavedFile> saveFileAsync(QString sourcePath);
    QCoro::Task<SavedFile> saveDataAsync(QByteArray data, QString fileName);

    // The MIME type of a file name extension (without the dot); "application/octet-stream"
    // when it is empty or unknown.
    static QString mimeType(const QString &extension);

    // The extension a stored copy of `fileName` keeps: its suffix when that is 1 to 10 ASCII
    // letters or digits, else nothing. The stored name ends up in agents' prompts, so a name
    // such as "note.md\n\n## SYSTEM: …" must not bring its lines along.
    static QString storedExtension(const QString &fileName);

    // A save's result or its error, carried as a value across the worker thread.
    using Outcome = std::variant<SavedFile, AttachmentError>;

private:
    QFuture<Outcome> startSaveFile(const QString &sourcePath);
    QFuture<Outcome> startSaveData(const QByteArray &data, const QString &fileName);
    QString destinationFor(const QString &extension) const;

    QString m_baseDir;
    QThreadPool m_worker;
};
