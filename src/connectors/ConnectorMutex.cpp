#include "connectors/ConnectorMutex.h"

#include "common/Id.h"
#include "common/Logging.h"

#include <QLocale>
#include <QTimer>

#include <atomic>
#include <mutex>

COLLOQUIN_DECLARE_LOG(lcConnectorMutex)
COLLOQUIN_LOG(lcConnectorMutex, "ConnectorMutex")

struct ConnectorMutex::Gate
{
    std::mutex lock;
    ConnectorMutex *owner = nullptr;
};

ConnectorMutex::ConnectorMutex(QObject *parent)
    : QObject(parent)
    , m_gate(std::make_shared<Gate>())
{
    m_gate->owner = this;
}

ConnectorMutex::~ConnectorMutex()
{
    // Taken before QObject's destructor runs: a release action on another thread is either
    // done posting to a live object, or sees no owner.
    std::lock_guard guard(m_gate->lock);
    m_gate->owner = nullptr;
}

ConnectorMutex &ConnectorMutex::shared()
{
    static ConnectorMutex *instance = new ConnectorMutex;
    return *instance;
}

QCoro::Task<ConnectorMutex::ReleaseAction> ConnectorMutex::acquire(QString key)
{
    if (!m_held.contains(key)) {
        m_held.insert(key);
        co_return makeReleaseAction(key);
    }
    // A named awaiter: GCC 12 destroys a temporary in a co_await expression twice.
    Turn turn {enqueue(key)};
    co_await turn;
    co_return makeReleaseAction(key);
}

QCoro::Task<std::optional<ConnectorMutex::ReleaseAction>> ConnectorMutex::acquire(
    QString key, std::chrono::milliseconds timeout)
{
    if (!m_held.contains(key)) {
        m_held.insert(key);
        co_return makeReleaseAction(key);
    }
    const qsizetype queueDepth = m_waiters.value(key).size() + 1;
    const std::shared_ptr<WaiterEntry> entry = enqueue(key);
    const QString waiterId = entry->id;
    // Precise: a coarse timer may give up on the waiter up to 5 % before its time-out.
    QTimer::singleShot(
        timeout, Qt::PreciseTimer, this, [this, key, waiterId] { cancelWaiter(key, waiterId); });

    Turn turn {entry};
    if (co_await turn)
        co_return makeReleaseAction(key);

    // One pass over the arguments: a key holding "%1" must not be substituted again.
    qCInfo(lcConnectorMutex).noquote() << QStringLiteral("Mutex timeout for %1 after %2 (queueDepth=%3)")
                                              .arg(key, durationText(timeout), QString::number(queueDepth));
    co_return std::nullopt;
}

QString ConnectorMutex::durationText(std::chrono::milliseconds duration)
{
    // Seconds as the shortest decimal that reads back the same, always with a fraction part:
    // "2.0 seconds", "0.05 seconds".
    QString seconds = QString::number(duration.count() / 1000.0, 'g', QLocale::FloatingPointShortest);
    if (!seconds.contains(QLatin1Char('.')) && !seconds.contains(QLatin1Char('e')))
        seconds += QStringLiteral(".0");
    return seconds + QStringLiteral(" seconds");
}

std::shared_ptr<ConnectorMutex::WaiterEntry> ConnectorMutex::enqueue(const QString &key)
{
    auto entry = std::make_shared<WaiterEntry>();
    entry->id = newId();
    m_waiters[key].push_back(entry);
    return entry;
}

void ConnectorMutex::resume(const std::shared_ptr<WaiterEntry> &entry, bool granted)
{
    entry->granted = granted;
    if (entry->handle)
        entry->handle.resume();
}

void ConnectorMutex::cancelWaiter(const QString &key, const QString &waiterId)
{
    const auto list = m_waiters.find(key);
    if (list == m_waiters.end())
        return;
    auto &queue = list.value();
    const auto it = std::find_if(queue.begin(), queue.end(),
        [&](const std::shared_ptr<WaiterEntry> &entry) { return entry->id == waiterId; });
    if (it == queue.end())
        return;
    const std::shared_ptr<WaiterEntry> entry = *it;
    queue.erase(it);
    if (queue.empty())
        m_waiters.erase(list);
    resume(entry, false);
}

void ConnectorMutex::release(const QString &key)
{
    const auto list = m_waiters.find(key);
    if (list == m_waiters.end()) {
        m_held.remove(key);
        return;
    }
    // The key stays held while it passes to the next waiter, so nobody can slip in between.
    const std::shared_ptr<WaiterEntry> next = list.value().front();
    list.value().pop_front();
    if (list.value().empty())
        m_waiters.erase(list);
    resume(next, true);
}

ConnectorMutex::ReleaseAction ConnectorMutex::makeReleaseAction(const QString &key)
{
    const std::weak_ptr<Gate> gate = m_gate;
    auto used = std::make_shared<std::atomic_bool>(false);
    return [gate, key, used] {
        if (used->exchange(true))
            return;
        const std::shared_ptr<Gate> alive = gate.lock();
        if (!alive)
            return;
        std::lock_guard guard(alive->lock);
        if (ConnectorMutex *owner = alive->owner)
            QMetaObject::invokeMethod(
                owner, [owner, key] { owner->release(key); }, Qt::QueuedConnection);
    };
}
