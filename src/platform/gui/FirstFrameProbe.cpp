#include "platform/gui/FirstFrameProbe.h"

#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <time.h>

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

// Waits for the first expose and posts `then` behind it.
class FirstFrameWaiter : public QObject
{
public:
    FirstFrameWaiter(QWidget *window, std::function<void()> then)
        : QObject(window)
        , m_then(std::move(then))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<QWindow *>(watched);
        if (event->type() == QEvent::Expose && window && window->isExposed()) {
            window->removeEventFilter(this);
            // Queued on the widget's side, so it runs after this expose is drawn.
            QMetaObject::invokeMethod(
                parent(),
                [then = std::move(m_then)] {
                    if (then)
                        then();
                },
                Qt::QueuedConnection);
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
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
