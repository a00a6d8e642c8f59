/*
 * Shows one toast at a time with a single-shot timer. When nothing is showing, show displays the
 * toast and starts the timer; otherwise it queues the toast. Each timeout moves to the next queued
 * toast or clears the current one.
 */
#include "app/ToastManager.h"

#include "common/Id.h"

#include <QTimer>

ToastManager::ToastManager(std::chrono::milliseconds displayTime, QObject *parent)
    : QObject(parent)
    , m_displayTime(displayTime)
    , m_dismissTimer(new QTimer(this))
{
    m_dismissTimer->setSingleShot(true);
    connect(m_dismissTimer, &QTimer::timeout, this, &ToastManager::showNext);
}

ToastManager::~ToastManager() = default;

void ToastManager::setCurrentToast(const std::optional<Toast> &toast)
{
    // Only presence and id count, so a toast with the same id and new text is stored without a
    // signal.
    const bool changed
        = m_currentToast.has_value() != toast.has_value() || (toast && m_currentToast->id != toast->id);
    m_currentToast = toast;
    if (changed)
        Q_EMIT currentToastChanged();
}

void ToastManager::show(const QString &icon, const QString &message, ToastType type)
{
    Toast toast {newId(), icon, message, type};
    // A queued toast waits for the running timer, which is not restarted.
    if (m_currentToast) {
        m_queue.append(toast);
        return;
    }
    setCurrentToast(toast);
    m_dismissTimer->start(m_displayTime);
}

void ToastManager::showNext()
{
    if (m_queue.isEmpty()) {
        setCurrentToast(std::nullopt);
        return;
    }
    setCurrentToast(m_queue.takeFirst());
    m_dismissTimer->start(m_displayTime);
}
