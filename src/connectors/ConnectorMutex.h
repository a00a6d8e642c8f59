#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

// Named asynchronous locks, one per connector key, so that two runs never use the same tool at
// once. Waiters for a key are served strictly in arrival order; a release hands the key straight
// to the longest waiter, so a newcomer can never overtake the queue. Lives on the GUI thread.
class ConnectorMutex final : public QObject
{
    Q_OBJECT

public:
    // Gives the key up. Callable from any thread; the hand-over happens shortly afterwards on
    // the mutex's thread. Only the first call counts; later calls do nothing.
    using ReleaseAction = std::function<void()>;

    explicit ConnectorMutex(QObject *parent = nullptr);
    ~ConnectorMutex() override;

    // The application's instance, made on first use and never destroyed.
    static ConnectorMutex &shared();

    // Returns once the caller holds `key`.
    QCoro::Task<ReleaseAction> acquire(QString key);
    // As above, or nothing when `timeout` passed before the key came to the caller.
    QCoro::Task<std::optional<ReleaseAction>> acquire(QString key, std::chrono::milliseconds timeout);

    // Removes a timed waiter that has not yet received the key; nothing when it has.
    void cancelWaiter(const QString &key, const QString &waiterId);
    // Hands `key` to its next waiter, or frees it.
    void release(const QString &key);

    // A time-out as the log line shows it: seconds with a fraction, "2.0 seconds".
    static QString durationText(std::chrono::milliseconds duration);

private:
    struct WaiterEntry
    {
        QString id;
        std::coroutine_handle<> handle;
        std::optional<bool> granted; // true: became the holder; false: timed out
    };

    // Suspends the caller until its entry is resumed; yields whether it became the holder.
    struct Turn
    {
        std::shared_ptr<WaiterEntry> entry;
        bool await_ready() const noexcept { return entry->granted.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) noexcept { entry->handle = handle; }
        bool await_resume() const noexcept { return *entry->granted; }
    };

    // Lets a release action on another thread reach the mutex only while it exists.
    struct Gate;

    std::shared_ptr<WaiterEntry> enqueue(const QString &key);
    static void resume(const std::shared_ptr<WaiterEntry> &entry, bool granted);
    ReleaseAction makeReleaseAction(const QString &key);

    QHash<QString, std::deque<std::shared_ptr<WaiterEntry>>> m_waiters;
    QSet<QString> m_held;
    std::shared_ptr<Gate> m_gate;
};
