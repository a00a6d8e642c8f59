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
};
