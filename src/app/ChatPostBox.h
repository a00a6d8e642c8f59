#pragma once

#include <functional>

// Runs work on a later turn of the GUI thread's event loop through the application object,
// which outlives every view model: engine callbacks schedule their work here and return at once;
// the work checks that its view model still exists before it touches it.
namespace ChatPostBox {

void post(std::function<void()> work);

} // namespace ChatPostBox
