#include "storage/IntegrityCheckAhead.h"

#include "common/Logging.h"
#include "storage/SQLiteDatabase.h"

#include <QElapsedTimer>

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

COLLOQUIN_LOG(lcIntegrityCheckAhead, "DatabaseManager")

namespace {

struct Check
{
    QString path;
    std::thread thread;
    std::atomic<bool> stopping {false};
    bool finished = false; // the check ran to its end (set by the thread, read after joining)
    std::exception_ptr damage;

    // The process may end with the check still running (an error before the open).
    ~Check() { halt(); }

    void halt()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }
};

std::mutex mutex;
Check check;

// Checks `path`, logging how long a check that reached its verdict took.
bool timedCheck(const QString &path, const std::atomic<bool> *stop)
{
    QElapsedTimer checking;
    checking.start();
    const bool finished = SQLiteDatabase::checkIntegrity(path, stop);
    if (finished)
        qCInfo(lcIntegrityCheckAhead, "Checked the database file in %lld ms", qint64(checking.elapsed()));
    return finished;
}

} // namespace

namespace IntegrityCheckAhead {

void start(const QString &path)
{
    const std::lock_guard lock(mutex);
    check.halt();
    check.path = path;
    check.stopping = false;
    check.finished = false;
    check.damage = nullptr;
    check.thread = std::thread([path] {
        try {
            check.finished = timedCheck(path, &check.stopping);
        } catch (const DatabaseError &) {
            check.damage = std::current_exception();
            check.finished = true;
        }
    });
}

void stop()
{
    const std::lock_guard lock(mutex);
    check.halt();
    check.path.clear();
}

bool takeVerdict(const QString &path)
{
    const std::lock_guard lock(mutex);
    if (check.path.isEmpty() || check.path != path)
        return false;
    if (check.thread.joinable())
        check.thread.join();
    check.path.clear();
    if (!check.finished)
        return false;
    if (check.damage)
        std::rethrow_exception(std::exchange(check.damage, nullptr));
    return true;
}

void checkBeforeOpen(const QString &path)
{
    if (!takeVerdict(path))
        timedCheck(path, nullptr);
}

} // namespace IntegrityCheckAhead
