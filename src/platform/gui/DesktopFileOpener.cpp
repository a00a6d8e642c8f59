/*
 * Opens files and reveals them in a file manager, both ending in the injected UrlOpener. Opening
 * passes a file URL straight through. Revealing asks the FileManager1 service on the session bus;
 * when the bus is down or the call returns an error, it opens the item's parent folder instead.
 */
#include "platform/gui/DesktopFileOpener.h"

#include "common/Logging.h"
#include "platform/UrlOpener.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QUrl>

COLLOQUIN_LOG(lcFileOpener, "FileOpener")

DesktopFileOpener::DesktopFileOpener(UrlOpener &urls)
    : m_urls(urls)
{
}

bool DesktopFileOpener::openFile(const QString &path)
{
    return m_urls.openUrl(QUrl::fromLocalFile(path));
}

bool DesktopFileOpener::revealFile(const QString &path)
{
    const QString uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    const QUrl parent = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    // With no session bus the parent folder opens at once, and that result is returned.
    if (!bus.isConnected())
        return m_urls.openUrl(parent);
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList {uri} << QString();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000));
    UrlOpener *urls = &m_urls;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, urls, parent] {
        watcher->deleteLater();
        if (!watcher->isError())
            return;
        qCInfo(lcFileOpener) << "No file manager showed the item:" << watcher->error().message()
                             << "- opening its folder";
        urls->openUrl(parent);
    });
    // True only means the request was sent; the outcome arrives later.
    return true;
}
