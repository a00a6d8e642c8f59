#pragma once

class Clock;
class DelayScheduler;
class ToastManager;

// What the export sheet takes from the application: the clock that dates an export, the toasts
// that report a save failing after the sheet closed, and the delay of the "copied" reset.
// Clock and toasts must outlive every sheet; a null scheduler means the production timer.
struct ExportServices
{
    const Clock *clock = nullptr;
    ToastManager *toasts = nullptr;
    DelayScheduler *scheduler = nullptr;
};
