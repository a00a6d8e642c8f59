#pragma once

// The calling thread's own CPU time: what a benchmark's thread spent working, whatever else
// the shared machine runs meanwhile.

#include <time.h>

inline double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}
