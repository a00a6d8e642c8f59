#pragma once

#include <QString>

// What a finished child left behind. For a child ended by a signal, `exitCode` is the signal
// number and `crashed` is true.
struct ProcessResult
{
    int exitCode = 0;
    QString standardOutput;
    QString standardError;
    bool crashed = false;
    // The process manager stopped the run (a cancel, a stop by prefix or text, the quit path).
    // Whatever the exit code says, such a run did not finish its work: a tool may well exit 0
    // with empty output on SIGTERM.
    bool stopped = false;
    // Bytes the child wrote past the capture limit of each stream: read and dropped, so the
    // child never blocks on a full pipe. The collected text is the part before the cut.
    qint64 droppedStdoutBytes = 0;
    qint64 droppedStderrBytes = 0;
};
