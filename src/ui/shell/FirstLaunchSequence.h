#pragma once

#include "ui/common/GuardedDialog.h"
#include "ui/shell/ShellHooks.h"

#include <QObject>
#include <QPointer>

class AppViewModel;
class QWidget;

// The first start's sheets, in order: connector set-up (Escape cannot close it), 0.3 s after its
// completion the onboarding (never dismissable), 0.5 s after that the coach-mark tutorial
// unless it was completed before. Every sheet comes from a hook; a missing one is passed over
// (without the connector sheet, onboarding opens 0.3 s after the start).
class FirstLaunchSequence : public QObject
{
    Q_OBJECT

public:
    static constexpr int kOnboardingDelayMs = 300;
    static constexpr int kTutorialDelayMs = 500;

    FirstLaunchSequence(QWidget *window, AppViewModel &appViewModel, const ShellHooks &hooks);

    // The window came on screen: starts the sequence when onboarding is needed.
    void checkFirstLaunch();
    // The connector sheet is completed.
    void onConnectorSetupComplete();
    // The onboarding sheet is completed.
    void onOnboardingComplete();
    // Shows the tutorial unless "tutorial.completed" is "true" (a failed read counts as not).
    void showTutorialIfNeeded();

    bool isFirstLaunchSetup() const { return m_isFirstLaunchSetup; }
    GuardedDialog *connectorSetup() const { return m_connectorSetup; }
    GuardedDialog *onboarding() const { return m_onboarding; }

Q_SIGNALS:
    void onboardingShown();

private:
    void showConnectorSetup();
    void showOnboarding();
    static void close(QPointer<GuardedDialog> &dialog);

    QWidget *m_window;
    AppViewModel &m_app;
    const ShellHooks &m_hooks;
    bool m_isFirstLaunchSetup = false;
    QPointer<GuardedDialog> m_connectorSetup;
    QPointer<GuardedDialog> m_onboarding;
};
