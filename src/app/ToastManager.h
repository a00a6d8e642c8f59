#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class QTimer;

// The one transient notice over the main window. `show` puts a toast on screen at once when
// none is shown, else queues it; each toast stays for the display time, then the next queued
// one follows. GUI thread only.
class ToastManager : public QObject
{
    Q_OBJECT

public:
    enum class ToastType { Info, Success, Error };

    struct Toast
    {
        QString id; // a fresh id per toast
        QString icon; // symbol name shown before the message
        QString message; // shown as given
        ToastType type = ToastType::Info;

        // Two toasts are the same toast exactly when their ids are equal.
        bool operator==(const Toast &other) const { return id == other.id; }
    };

    static constexpr std::chrono::milliseconds kDisplayTime {3000};

    explicit ToastManager(std::chrono::milliseconds displayTime = kDisplayTime, QObject *parent = nullptr);
    ~ToastManager() override;

    const std::optional<Toast> &currentToast() const { return m_currentToast; }
    // Notifies when the toast appears, disappears or is replaced by one with another id;
    // storing a toast with the current id replaces the value silently.
    void setCurrentToast(const std::optional<Toast> &toast);

    const QList<Toast> &queue() const { return m_queue; }

    void show(const QString &icon, const QString &message, ToastType type = ToastType::Info);

Q_SIGNALS:
    void currentToastChanged();

private:
    void showNext();

    std::chrono::milliseconds m_displayTime;
    std::optional<Toast> m_currentToast;
    QList<Toast> m_queue;
    QTimer *m_dismissTimer = nullptr;
};
