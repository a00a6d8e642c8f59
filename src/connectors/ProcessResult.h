#pragma once

#include <QString>

// What a finished child left behind. For a child ended by a signal, `exitCode` is the signal
// number and `crashed` is true.
//
// Each stream keeps a head (up to the capture limit) and a tail window (its latest bytes past
// the head). When the whole stream fits in both, `standardOutput` / `standardError` hold all
// of it and the tails are empty. Otherwise the middle is read and dropped, so the child never
// blocks on a full pipe and memory stays bounded: the text fields hold the head (without the
// character the cut split), the tails the last bytes from their first whole character on, and
// a reader that wants the tool's final result (which tools print last) looks in the tail.
struct ProcessResult
{
    int exitCode = 0;
    QString standardOutput;
    QString standardError;
    QString standardOutputTail;
    QString standardErrorTail;
    bool crashed = false;
    // The process manager stopped the run (a cancel, a stop by prefix or text, the quit path).
    // Whatever the exit code says, such a run did not finish its work: a tool may well exit 0
    // with empty output on SIGTERM.
    bool stopped = false;
    // Bytes of each stream that fell between the head and the tail window and were not kept;
    // non-zero exactly when that stream's tail is set apart.
    qint64 droppedStdoutBytes = 0;
    qint64 droppedStderrBytes = 0;
    // Every byte the child wrote to each stream, kept or not.
    qint64 stdoutBytes = 0;
    qint64 stderrBytes = 0;

    bool stdoutCut() const { return droppedStdoutBytes > 0; }
};
