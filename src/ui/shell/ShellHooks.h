#pragma once

#include "app/TutorialTarget.h"

#include <QHash>
#include <QRect>

#include <functional>

class GuardedDialog;
class QWidget;
struct Session;

// Where the screens and steps that other parts of the application provide plug into the shell.
// An empty hook leaves its step inert: no first-launch sheets, no coach marks, blank columns.
// The shell calls a screen's hook when the screen is first needed, not before: the first frame
// builds only the session list, the agent panel and the right panel's current page; the other
// pages, the chat screen (until a session is selected), the settings window and every sheet
// cost nothing until the user opens them. A new screen plugs in the same way.
struct ShellHooks
{
    using Completion = std::function<void()>;
    using SetupCompletion = std::function<void(bool saved)>;

    // Whether this start runs the first-launch sequence. Empty: never.
    std::function<bool()> needsOnboarding;

    // The connector set-up sheet; it calls `done` with whether it saved when the user completes
    // or cancels it. The shell shows it over the window, which takes no input meanwhile.
    std::function<GuardedDialog *(QWidget *parent, bool isFirstLaunch, SetupCompletion done)> connectorSetup;
    // The onboarding sheet, never dismissable; it calls `done` when completed.
    std::function<GuardedDialog *(QWidget *parent, Completion done)> onboarding;

    // The coach-mark overlay for `step`, pointing at `targets` (rectangles in `parent`).
    std::function<QWidget *(QWidget *parent, int step, const QHash<TutorialTarget, QRect> &targets,
        Completion next, Completion skip)>
        coachMarks;
    // Moves live coach marks made by `coachMarks` to another step or to moved targets, so that
    // they can animate the change; false (or no hook) has them built anew instead.
    std::function<bool(QWidget *coachMarks, int step, const QHash<TutorialTarget, QRect> &targets)>
        updateCoachMarks;

    // The columns' screens.
    std::function<QWidget *(QWidget *parent)> sessionList;
    std::function<QWidget *(QWidget *parent)> agentPanel;
    // The chat screen for the selected session; later selections go to `showSession`.
    std::function<QWidget *(QWidget *parent, const Session &session)> chatScreen;
    std::function<void(QWidget *chatScreen, const Session &session)> showSession;
    std::function<QWidget *(QWidget *parent)> processMonitor;
    std::function<QWidget *(QWidget *parent)> workspacePanel;
    std::function<QWidget *(QWidget *parent)> memoryPanel;

    // The settings window's content.
    std::function<QWidget *(QWidget *parent)> settingsContent;
};
