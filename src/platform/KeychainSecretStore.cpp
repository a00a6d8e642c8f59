#include "platform/KeychainSecretStore.h"

#include "common/Text.h"
#include "platform/SecretStoreError.h"

#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <qt6keychain/keychain.h>

#include <memory>

namespace {

struct DeleteLater
{
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};

template<typename JobType>
std::unique_ptr<JobType, DeleteLater> makeJob(const QString &service, const QString &account)
{
    std::unique_ptr<JobType, DeleteLater> job(new JobType(service));
    // The job is freed by its owner after its result has been read, never by QtKeychain
    // while a coroutine may still look at it.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

// Runs a job to its end. The job reports through a queued signal, so connecting while
// suspending cannot miss it.
QCoro::Task<> run(QKeychain::Job *job)
{
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

const QString kSecretServiceName = QStringLiteral("org.freedesktop.secrets");

// Whether a Secret Service is on the session bus or can be started by it.
QCoro::Task<bool> secretServiceReachable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        co_return false;
    auto registered = std::make_unique<QDBusPendingCallWatcher>(
        bus.interface()->asyncCall(QStringLiteral("NameHasOwner"), kSecretServiceName));
    co_await qCoro(registered.get(), &QDBusPendingCallWatcher::finished);
    QDBusPendingReply<bool> hasOwner = *registered;
    if (hasOwner.isValid() && hasOwner.value())
        co_return true;
    auto activatable = std::make_unique<QDBusPendingCallWatcher>(
        bus.interface()->asyncCall(QStringLiteral("ListActivatableNames")));
    co_await qCoro(activatable.get(), &QDBusPendingCallWatcher::finished);
    QDBusPendingReply<QStringList> names = *activatable;
    co_return names.isValid() && names.value().contains(kSecretServiceName);
}

} // namespace

QCoro::Task<std::optional<QByteArray>> KeychainSecretStore::read(QString service, QString account)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(service, account);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        co_return std::nullopt;
    co_return job->binaryData();
}

QCoro::Task<> KeychainSecretStore::write(QString service, QString account, QByteArray data)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(service, account);
    // Text is filed as text so that other Secret Service clients (Seahorse, secret-tool) show
    // it as it is; QtKeychain files anything else base64-encoded. Reading returns the bytes
    // either way.
    if (const std::optional<QString> text = Text::strictUtf8(data))
        job->setTextData(*text);
    else
        job->setBinaryData(data);
    co_await run(job.get());
    const QKeychain::Error error = job->error();
    if (error == QKeychain::NoError)
        co_return;
    const QString message = job->errorString();
    const bool unavailable = error == QKeychain::NoBackendAvailable || !(co_await secretServiceReachable());
    throw SecretStoreError(static_cast<int>(error), message, unavailable);
}

QCoro::Task<> KeychainSecretStore::remove(QString service, QString account)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(service, account);
    co_await run(job.get());
}

QCoro::Task<bool> KeychainSecretStore::isAvailable()
{
    co_return co_await secretServiceReachable();
}
