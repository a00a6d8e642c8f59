#pragma once

#include "model/ProcessLog.h"

#include <QString>

#include <optional>

// One run as a list shows it: the record without its output texts (`stdoutPreview` and
// `stderrPreview` stay absent), and whether each output holds any text.
struct ProcessLogSummary
{
    ProcessLog log;
    bool hasStdout = false;
    bool hasStderr = false;

    bool operator==(const ProcessLogSummary &) const = default;
};

// How many runs a session has, and how many of them are still marked running.
struct ProcessLogCounts
{
    qint64 total = 0;
    qint64 running = 0;

    bool operator==(const ProcessLogCounts &) const = default;
};

// The two captured outputs of one run, read on their own.
struct ProcessLogOutputs
{
    std::optional<QString> stdoutPreview;
    std::optional<QString> stderrPreview;

    bool operator==(const ProcessLogOutputs &) const = default;
};
