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

class Probe : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<QWindow *>(watched);
        if (event->type() != QEvent::Expose || !window || !window->isExposed())
            return QObject::eventFilter(watched, event);
        // The window handles its expose here, drawing the frame, so that the time taken after
        // it counts the drawing too; the event is then consumed.
        window->removeEventFilter(this);
        static_cast<QObject *>(window)->event(event);
        const long long monotonic = nanoseconds(CLOCK_MONOTONIC);
        std::printf("first-frame monotonic_ns=%lld gui_cpu_ns=%lld process_cpu_ns=%lld\n", monotonic,
            nanoseconds(CLOCK_THREAD_CPUTIME_ID), nanoseconds(CLOCK_PROCESS_CPUTIME_ID));
        std::fflush(stdout);
        deleteLater();
        return true;
    }
};

// A window mapped where nobody looks (another desktop, minimised by the window manager) gets
// no expose until it is seen; what waits for the first frame does not wait longer than this.
constexpr int kLongestWaitMs = 3000;

// Waits for the first expose and posts `then` behind it.
class FirstFrameWaiter : public QObject
{
public:
    FirstFrameWaiter(QWidget *window, std::function<void()> then)
        : QObject(window)
        , m_then(std::move(then))
    {
        QTimer::singleShot(kLongestWaitMs, this, [this] { release(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<QWindow *>(watched);
        if (event->type() == QEvent::Expose && window && window->isExposed())
            release();
        return QObject::eventFilter(watched, event);
    }

private:
    void release()
    {
        if (!m_then)
            return;
        if (QWindow *handle = static_cast<QWidget *>(parent())->windowHandle())
            handle->removeEventFilter(this);
        // Queued on the widget's side, so that after an expose it runs once that is drawn.
        QMetaObject::invokeMethod(parent(), std::exchange(m_then, {}), Qt::QueuedConnection);
        deleteLater();
    }

    std::function<void()> m_then;
};

} // namespace

void FirstFrameProbe::watch(QWidget *window)
{
    if (qEnvironmentVariableIsEmpty("COLLOQUIN_FIRST_FRAME_REPORT") || !window->windowHandle())
        return;
    window->windowHandle()->installEventFilter(new Probe(window));
}

void FirstFrameProbe::afterFirstFrame(QWidget *window, std::function<void()> then)
{
    QWindow *handle = window->windowHandle();
    if (!handle || handle->isExposed()) {
        QMetaObject::invokeMethod(window, std::move(then), Qt::QueuedConnection);
        return;
    }
    handle->installEventFilter(new FirstFrameWaiter(window, std::move(then)));
}
