#pragma once

#include <functional>

class QWidget;

// A window's first frame: when it is drawn, for work that waits for it and for start-up
// measurements.
namespace FirstFrameProbe {

// The measurement, for benchmarks. When the environment variable
// COLLOQUIN_FIRST_FRAME_REPORT is set, the end of the first expose of `window` (its first frame
// drawn into the backing store and handed to the window system) writes one line to standard
// output and flushes it:
//   first-frame monotonic_ns=<N> gui_cpu_ns=<N> process_cpu_ns=<N>
// `monotonic_ns` is CLOCK_MONOTONIC, comparable with the clock of the process that started this
// one; the CPU times count from the start of the process, the loader's work included. Without
// the variable nothing is watched. Call after the window is shown.
void watch(QWidget *window);

// Runs `then` once the first expose of `window` has been handled (its first frame is drawn),
// from the event loop; work that the first frame does not need waits for it. A window that gets
// no expose (mapped where nobody looks) runs it after a few seconds all the same. Nothing runs
// if the window is destroyed first. Call after the window is shown.
void afterFirstFrame(QWidget *window, std::function<void()> then);

} // namespace FirstFrameProbe
