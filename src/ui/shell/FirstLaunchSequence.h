#pragma once

#include "ui/common/GuardedDialog.h"
#include "ui/shell/ShellHooks.h"

#include <QObject>
#include <QPointer>

class AppViewModel;
class QTimer;
class QWidget;

// The first start's sheets, in order: connector set-up, 0.3 s after it was saved the onboarding
// (never dismissable), 0.5 s after that the coach-mark tutorial unless it was completed before.
// The connector sheet may be closed without a connector (cancel, Escape, its close button):
// the sequence then ends for this start, and the window's empty states lead back to connector
// set-up. Every sheet comes from a hook; a missing one is passed over (without the connector
// sheet, onboarding opens 0.3 s after the start).
//
// The sheets are not window-modal: a window blocked by a modal sheet hears neither its close
// button nor its menu and shortcuts, and quitting must always work. A sheet stays over the
// window (its transient parent) while `openSheet` says the window is to take no input.
class FirstLaunchSequence : public QObject
{
    Q_OBJECT

public:
    static constexpr int kOnboardingDelayMs = 300;
    static constexpr int kTutorialDelayMs = 500;

    FirstLaunchSequence(QWidget *window, AppViewModel &appViewModel, const ShellHooks &hooks);

    // The window came on screen: starts the sequence when onboarding is needed.
    void checkFirstLaunch();
    // The connector sheet is completed; onboarding follows only a saved one.
    void onConnectorSetupComplete(bool saved);
    // The onboarding sheet is completed.
    void onOnboardingComplete();
    // Shows the tutorial unless "tutorial.completed" is "true" (a failed read counts as not).
    void showTutorialIfNeeded();

    bool isFirstLaunchSetup() const { return m_isFirstLaunchSetup; }
    GuardedDialog *connectorSetup() const { return m_connectorSetup; }
    GuardedDialog *onboarding() const { return m_onboarding; }
    // The sheet of the sequence on screen now, if any.
    GuardedDialog *openSheet() const;
    // Onboarding is due once its delay has passed.
    bool isOnboardingPending() const;

Q_SIGNALS:
    void onboardingShown();
    // A sheet of the sequence opened or closed.
    void openSheetChanged();

private:
    void showConnectorSetup();
    void showOnboarding();
    void present(GuardedDialog *sheet);
    void close(QPointer<GuardedDialog> &dialog);

    QWidget *m_window;
    AppViewModel &m_app;
    const ShellHooks &m_hooks;
    bool m_isFirstLaunchSetup = false;
    QPointer<GuardedDialog> m_connectorSetup;
    QPointer<GuardedDialog> m_onboarding;
    QTimer *m_onboardingDelay = nullptr; // a child
};
