#pragma once

#include "connectors/ProcessLauncher.h"
#include "ui/panels/DirectoryPicker.h"

#include <QStringList>

#include <stdexcept>

// Records the runs it was asked to stop; starts nothing (the panels only stop runs).
class RecordingProcessLauncher final : public ProcessLauncher
{
public:
    QCoro::Task<ProcessResult> spawn(QString, QString, QStringList, std::optional<QString>,
        std::optional<Environment>, OutputCallback, OutputCallback, std::optional<QByteArray>) override
    {
        throw std::logic_error("the panels start no process");
    }
    void cancel(const QString &id) override { cancelled << id; }

    QStringList cancelled;
};

// The folder picker's stand-in: hands back `next` at once, or nothing when the user "cancels".
class ScriptedDirectoryPicker final : public DirectoryPicker
{
public:
    void pickDirectories(QWidget *, Done done) override
    {
        ++calls;
        if (!cancels)
            done(next);
    }

    QStringList next;
    bool cancels = false;
    int calls = 0;
};
