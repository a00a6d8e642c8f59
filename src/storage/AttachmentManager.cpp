/*
 * Stores user attachments as private copies under fresh names in one folder and reports their
 * path, MIME type and size. The blocking saves throw AttachmentError. The async forms run those
 * same saves on a one-thread pool, where capture turns the error into a value of the Outcome
 * variant so it can cross the QFuture, and unwrap throws it again in the awaiting coroutine.
 * Extensions are filtered by storedExtension before they reach a file name or a MIME lookup.
 */
#include "storage/AttachmentManager.h"

#include "common/Id.h"
#include "model/MessageAttachment.h"
#include "platform/AppPaths.h"
#include "platform/PrivateFile.h"
#include "platform/PrivateFolder.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QtConcurrent/QtConcurrentRun>

namespace {

using Outcome = AttachmentManager::Outcome;

// Only AttachmentError is turned into a value; any other exception leaves the lambda as it is.
template<typename Fn> Outcome capture(Fn &&fn)
{
    try {
        return fn();
    } catch (const AttachmentError &error) {
        return error;
    }
}

// The error is thrown as a copy on the thread that awaits the result, not on the worker.
AttachmentManager::SavedFile unwrap(Outcome outcome)
{
    if (auto *error = std::get_if<AttachmentError>(&outcome))
        throw *error;
    return std::get<AttachmentManager::SavedFile>(std::move(outcome));
}

} // namespace

AttachmentManager &AttachmentManager::shared()
{
    // Built on first use; the folder is made at that moment, not at program start.
    static AttachmentManager instance(AppPaths::dataFolder() + QStringLiteral("/attachments"));
    return instance;
}

AttachmentManager::AttachmentManager(QString baseDir)
    : m_baseDir(std::move(baseDir))
{
    PrivateFolder::makePath(m_baseDir);
    // One thread makes queued saves run strictly one after another, in submission order.
    m_worker.setMaxThreadCount(1);
}

QString AttachmentManager::destinationFor(const QString &extension) const
{
    // A new id per call means two saves never share a destination, which is what lets saves run
    // from several threads.
    QString name = newId();
    if (!extension.isEmpty())
        name += QLatin1Char('.') + extension;
    return QDir(m_baseDir).filePath(name);
}

QString AttachmentManager::storedExtension(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    // QFileInfo::suffix takes the text after the last dot, so "archive.tar.gz" keeps "gz" and
    // "photo.JPG" keeps "JPG" with its case; an 11-character suffix is dropped entirely.
    if (suffix.isEmpty() || suffix.size() > 10)
        return {};
    // Any other code unit, such as a space, newline or non-ASCII letter, drops the whole suffix
    // rather than trimming it.
    for (const QChar c : suffix) {
        const char16_t unit = c.unicode();
        const bool plain = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z')
            || (unit >= u'0' && unit <= u'9');
        if (!plain)
            return {};
    }
    return suffix;
}

AttachmentManager::SavedFile AttachmentManager::saveFile(const QString &sourcePath) const
{
    // The extension comes from the source path itself, so "/tmp/a.pdf" is stored as "<id>.pdf".
    const QString extension = storedExtension(sourcePath);
    const QString destination = destinationFor(extension);

    QString error;
    if (!PrivateFile::copy(sourcePath, destination, &error))
        throw AttachmentError(AttachmentError::Kind::Copy, sourcePath, error);

    const QFileInfo stored(destination);
    // A copy that reports success but cannot be found is an attributes failure on the destination,
    // not a copy failure.
    if (!stored.exists())
        throw AttachmentError(AttachmentError::Kind::Attributes, destination, QStringLiteral("No such file"));
    return {destination, mimeType(extension), stored.size()};
}

AttachmentManager::SavedFile AttachmentManager::saveData(
    const QByteArray &data, const QString &fileName) const
{
    QString extension = storedExtension(fileName);
    // The PNG default applies only when there is no suffix at all: "paste" becomes "<id>.png",
    // while "clip.we!rd" has a suffix that is not plain and is stored with no extension.
    if (extension.isEmpty() && QFileInfo(fileName).suffix().isEmpty())
        extension = QStringLiteral("png");
    const QString destination = destinationFor(extension);

    // Written whole or not at all: a partial copy would read as a valid but truncated attachment.
    QString error;
    if (!PrivateFile::write(destination, data, &error))
        throw AttachmentError(AttachmentError::Kind::Write, destination, error);
    return {destination, mimeType(extension), data.size()};
}

QFuture<AttachmentManager::Outcome> AttachmentManager::startSaveFile(const QString &sourcePath)
{
    // The task keeps `this`, so the manager must outlive every save it has queued.
    return QtConcurrent::run(
        &m_worker, [this, sourcePath] { return capture([&] { return saveFile(sourcePath); }); });
}

QFuture<AttachmentManager::Outcome> AttachmentManager::startSaveData(
    const QByteArray &data, const QString &fileName)
{
    return QtConcurrent::run(
        &m_worker, [this, data, fileName] { return capture([&] { return saveData(data, fileName); }); });
}

// The futures are started by plain functions and held in named locals: GCC 12 mishandles
// lambda captures and temporaries inside coroutine frames.
QCoro::Task<AttachmentManager::SavedFile> AttachmentManager::saveFileAsync(QString sourcePath)
{
    QFuture<Outcome> future = startSaveFile(sourcePath);
    // The future always completes with a value, since capture has already turned the error into an
    // Outcome.
    Outcome outcome = co_await future;
    co_return unwrap(std::move(outcome));
}

QCoro::Task<AttachmentManager::SavedFile> AttachmentManager::saveDataAsync(QByteArray data, QString fileName)
{
    QFuture<Outcome> future = startSaveData(data, fileName);
    Outcome outcome = co_await future;
    co_return unwrap(std::move(outcome));
}

QString AttachmentManager::mimeType(const QString &extension)
{
    // An empty extension skips the lookup and goes straight to the default type.
    if (!extension.isEmpty()) {
        // Matching on the name alone: the content is the user's and is not sniffed.
        const QMimeType type = QMimeDatabase().mimeTypeForFile(
            QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension);
        // The database's fallback type counts as unknown, so it too becomes the default constant.
        if (type.isValid() && !type.isDefault())
            return type.name();
    }
    return QString::fromLatin1(MessageAttachment::kDefaultMimeType);
}
