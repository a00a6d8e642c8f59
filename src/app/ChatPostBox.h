#pragma once

#include <functional>

// Runs work on the GUI thread through the application object, which outlives every view model:
// engine callbacks post here from any thread and return at once; the posted work checks that
// its view model still exists before it touches it.
namespace ChatPostBox {

void post(std::function<void()> work);

} // namespace ChatPostBox
