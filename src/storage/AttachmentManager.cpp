#include "storage/AttachmentManager.h"

#include "common/Id.h"
#include "platform/AppPaths.h"
#include "storage/MessageAttachment.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <variant>

namespace {

// The worker's outcome; errors travel as values so they cross the thread intact.
using Outcome = std::variant<AttachmentManager::SavedFile, AttachmentError>;

template<typename Fn> Outcome capture(Fn &&fn)
{
    try {
        return fn();
    } catch (const AttachmentError &error) {
        return error;
    }
}

AttachmentManager::SavedFile unwrap(Outcome outcome)
{
    if (auto *error = std::get_if<AttachmentError>(&outcome))
        throw *error;
    return std::get<AttachmentManager::SavedFile>(std::move(outcome));
}

} // namespace

AttachmentManager &AttachmentManager::shared()
{
    static AttachmentManager instance(AppPaths::dataFolder() + QStringLiteral("/attachments"));
    return instance;
}

AttachmentManager::AttachmentManager(QString baseDir)
    : m_baseDir(std::move(baseDir))
{
    QDir().mkpath(m_baseDir);
    m_worker.setMaxThreadCount(1);
}

QString AttachmentManager::destinationFor(const QString &extension) const
{
    QString name = newId();
    if (!extension.isEmpty())
        name += QLatin1Char('.') + extension;
    return QDir(m_baseDir).filePath(name);
}

AttachmentManager::SavedFile AttachmentManager::saveFile(const QString &sourcePath) const
{
    const QString extension = QFileInfo(sourcePath).suffix();
    const QString destination = destinationFor(extension);

    QFile source(sourcePath);
    if (!source.copy(destination))
        throw AttachmentError(AttachmentError::Kind::Copy, sourcePath, source.errorString());

    const QFileInfo stored(destination);
    if (!stored.exists())
        throw AttachmentError(AttachmentError::Kind::Attributes, destination, QStringLiteral("No such file"));
    return { destination, mimeType(extension), stored.size() };
}

AttachmentManager::SavedFile AttachmentManager::saveData(
    const QByteArray &data, const QString &fileName) const
{
    QString extension = QFileInfo(fileName).suffix();
    if (extension.isEmpty())
        extension = QStringLiteral("png");
    const QString destination = destinationFor(extension);

    QFile file(destination);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw AttachmentError(AttachmentError::Kind::Write, destination, file.errorString());
    if (file.write(data) != data.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.close();
        // A partial copy would read as a valid but truncated attachment.
        file.remove();
        throw AttachmentError(AttachmentError::Kind::Write, destination, reason);
    }
    file.close();
    return { destination, mimeType(extension), data.size() };
}

QCoro::Task<AttachmentManager::SavedFile> AttachmentManager::saveFileAsync(QString sourcePath)
{
    Outcome outcome = co_await QtConcurrent::run(
        &m_worker, [this, sourcePath] { return capture([&] { return saveFile(sourcePath); }); });
    co_return unwrap(std::move(outcome));
}

QCoro::Task<AttachmentManager::SavedFile> AttachmentManager::saveDataAsync(QByteArray data, QString fileName)
{
    Outcome outcome = co_await QtConcurrent::run(
        &m_worker, [this, data, fileName] { return capture([&] { return saveData(data, fileName); }); });
    co_return unwrap(std::move(outcome));
}

QString AttachmentManager::mimeType(const QString &extension)
{
    if (!extension.isEmpty()) {
        // Matching on the name alone: the content is the user's and is not sniffed.
        const QMimeType type = QMimeDatabase().mimeTypeForFile(
            QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension);
        if (type.isValid() && !type.isDefault())
            return type.name();
    }
    return QString::fromLatin1(MessageAttachment::kDefaultMimeType);
}
