#include "platform/gui/FirstFrameProbe.h"

#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <time.h>
#include <utility>

namespace {

long long nanoseconds(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// A window mapped where nobody looks (another desktop, minimised by the window manager) gets
// no expose until it is seen; what waits for the first frame does not wait longer than this.
constexpr int kLongestWaitMs = 3000;

// One per window: lets the window draw its first expose, then writes the report (when asked
// for) and posts the work that waited for that frame. One filter, so that neither the report
// nor the waiting work depends on the order in which they were asked for.
class FirstFrameWatcher : public QObject
{
public:
    static FirstFrameWatcher &of(QWidget *window)
    {
        static const QString name = QStringLiteral("firstFrameWatcher");
        if (auto *existing = window->findChild<FirstFrameWatcher *>(name, Qt::FindDirectChildrenOnly))
            return *existing;
        auto *watcher = new FirstFrameWatcher(window);
        watcher->setObjectName(name);
        window->windowHandle()->installEventFilter(watcher);
        return *watcher;
    }

    void report() { m_report = true; }

    void then(std::function<void()> work)
    {
        m_waiting.push_back(std::move(work));
        if (!m_fallback.isActive())
            m_fallback.start();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<QWindow *>(watched);
        if (event->type() != QEvent::Expose || !window || !window->isExposed())
            return QObject::eventFilter(watched, event);
        window->removeEventFilter(this);
        // The window handles its expose here, drawing the frame, so that the report counts the
        // drawing too; the event is then consumed.
        static_cast<QObject *>(window)->event(event);
        if (m_report) {
            const long long monotonic = nanoseconds(CLOCK_MONOTONIC);
            std::printf("first-frame monotonic_ns=%lld gui_cpu_ns=%lld process_cpu_ns=%lld\n", monotonic,
                nanoseconds(CLOCK_THREAD_CPUTIME_ID), nanoseconds(CLOCK_PROCESS_CPUTIME_ID));
            std::fflush(stdout);
        }
        release();
        retire();
        return true;
    }

private:
    explicit FirstFrameWatcher(QWidget *window)
        : QObject(window)
    {
        m_fallback.setSingleShot(true);
        m_fallback.setInterval(kLongestWaitMs);
        connect(&m_fallback, &QTimer::timeout, this, [this] {
            release();
            if (!m_report)
                retire(); // its filter goes with it
        });
    }

    // Posted on the widget's side, so that after an expose they run once it is drawn.
    void release()
    {
        m_fallback.stop();
        for (std::function<void()> &work : std::exchange(m_waiting, {}))
            QMetaObject::invokeMethod(parent(), std::move(work), Qt::QueuedConnection);
    }

    // Work asked for from now on finds no watcher and waits anew (or runs at once once exposed).
    void retire()
    {
        setObjectName(QString());
        deleteLater();
    }

    bool m_report = false;
    std::vector<std::function<void()>> m_waiting;
    QTimer m_fallback;
};

} // namespace

void FirstFrameProbe::watch(QWidget *window)
{
    if (qEnvironmentVariableIsEmpty("COLLOQUIN_FIRST_FRAME_REPORT") || !window->windowHandle())
        return;
    FirstFrameWatcher::of(window).report();
}

void FirstFrameProbe::afterFirstFrame(QWidget *window, std::function<void()> then)
{
    QWindow *handle = window->windowHandle();
    if (!handle || handle->isExposed()) {
        QMetaObject::invokeMethod(window, std::move(then), Qt::QueuedConnection);
        return;
    }
    FirstFrameWatcher::of(window).then(std::move(then));
}
