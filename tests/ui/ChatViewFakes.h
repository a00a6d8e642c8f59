#pragma once

#include "platform/FileOpener.h"
#include "platform/UrlOpener.h"
#include "ui/chat/DelayScheduler.h"

#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>

// Records what the chat asked the desktop to open or reveal.
class RecordingUrlOpener final : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override
    {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

class RecordingFileOpener final : public FileOpener
{
public:
    bool openFile(const QString &path) override
    {
        opened << path;
        return true;
    }
    bool revealFile(const QString &path) override
    {
        revealed << path;
        return true;
    }
    QStringList opened;
    QStringList revealed;
};

// Keeps scheduled actions until the test runs them, in the order they were scheduled.
class ManualScheduler final : public DelayScheduler
{
public:
    struct Entry
    {
        std::chrono::milliseconds delay;
        QPointer<QObject> context;
        std::function<void()> action;
    };

    void schedule(std::chrono::milliseconds delay, QObject *context, std::function<void()> action) override
    {
        pending << Entry {delay, context, std::move(action)};
    }

    // Runs the oldest pending action (skipped when its context is gone).
    void runNext()
    {
        const Entry entry = pending.takeFirst();
        if (entry.context)
            entry.action();
    }

    QList<Entry> pending;
};
