/*
 * Runs the first start's sheets. checkFirstLaunch opens the connector sheet from its hook. A saved
 * completion starts a single-shot timer that opens onboarding, and onboarding's completion
 * schedules the tutorial check. Each sheet sits in a QPointer that close() clears before ending
 * it, so the finished handlers can tell a completed sheet from one that ended on its own.
 * openSheetChanged follows every open and close, so the window can re-read openSheet.
 */
#include "ui/shell/FirstLaunchSequence.h"

#include "app/AppViewModel.h"
#include "common/Logging.h"
#include "ui/common/GuardedDialog.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

COLLOQUIN_LOG(lcFirstLaunch, "FirstLaunch")

FirstLaunchSequence::FirstLaunchSequence(QWidget *window, AppViewModel &appViewModel, const ShellHooks &hooks)
    : QObject(window)
    , m_window(window)
    , m_app(appViewModel)
    , m_hooks(hooks)
    , m_onboardingDelay(new QTimer(this))
{
    m_onboardingDelay->setSingleShot(true);
    m_onboardingDelay->setInterval(kOnboardingDelayMs);
    connect(m_onboardingDelay, &QTimer::timeout, this, &FirstLaunchSequence::showOnboarding);
}

bool FirstLaunchSequence::isOnboardingPending() const
{
    // This is false before the timer starts and after it fired, even if no onboarding sheet opened
    // then.
    return m_onboardingDelay->isActive();
}

GuardedDialog *FirstLaunchSequence::openSheet() const
{
    if (m_connectorSetup)
        return m_connectorSetup;
    return m_onboarding;
}

void FirstLaunchSequence::checkFirstLaunch()
{
    if (!m_hooks.needsOnboarding || !m_hooks.needsOnboarding())
        return;
    m_isFirstLaunchSetup = true;
    showConnectorSetup();
}

void FirstLaunchSequence::showConnectorSetup()
{
    if (m_connectorSetup)
        return;
    if (!m_hooks.connectorSetup) {
        // No connector sheet to show: the sequence goes on as if it had been saved.
        onConnectorSetupComplete(true);
        return;
    }
    // The completion callback may run after this object is gone; the QPointer turns that late call
    // into nothing.
    QPointer<FirstLaunchSequence> self = this;
    GuardedDialog *sheet = m_hooks.connectorSetup(m_window, m_isFirstLaunchSetup, [self](bool saved) {
        if (self)
            self->onConnectorSetupComplete(saved);
    });
    // A null sheet from the hook ends the step here: no completion is recorded and no onboarding
    // timer starts.
    if (!sheet)
        return;
    m_connectorSetup = sheet;
    // However it closes without completing (its own close, a rejection), that is a cancel.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // After a completion, close() has already cleared m_connectorSetup. The sheet's own
        // finished signal therefore fails this check and is not counted as a cancel.
        if (m_connectorSetup == sheet)
            onConnectorSetupComplete(false);
    });
    present(sheet);
}

void FirstLaunchSequence::onConnectorSetupComplete(bool saved)
{
    close(m_connectorSetup);
    if (m_isFirstLaunchSetup) {
        // The flag is cleared before branching, so a connector sheet completed later never starts
        // onboarding. Agents reload after every completion, saved or not.
        m_isFirstLaunchSetup = false;
        if (saved)
            m_onboardingDelay->start();
        else
            qCInfo(lcFirstLaunch, "Connector set-up closed without saving: no onboarding this time");
    }
    m_app.reloadAgents();
    Q_EMIT openSheetChanged();
}

void FirstLaunchSequence::showOnboarding()
{
    if (m_onboarding || !m_hooks.onboarding)
        return;
    QPointer<FirstLaunchSequence> self = this;
    GuardedDialog *sheet = m_hooks.onboarding(m_window, [self] {
        if (self)
            self->onOnboardingComplete();
    });
    if (!sheet)
        return;
    m_onboarding = sheet;
    sheet->setDismissable(false);
    // Only the quit ends it without its completion: no tutorial follows then.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // onOnboardingComplete clears m_onboarding first. So only an ending without completion
        // gets past this guard, and then no tutorial is scheduled.
        if (m_onboarding != sheet)
            return;
        close(m_onboarding);
        Q_EMIT openSheetChanged();
    });
    present(sheet);
    Q_EMIT onboardingShown();
}

void FirstLaunchSequence::onOnboardingComplete()
{
    close(m_onboarding);
    Q_EMIT openSheetChanged();
    QTimer::singleShot(kTutorialDelayMs, this, &FirstLaunchSequence::showTutorialIfNeeded);
}

void FirstLaunchSequence::showTutorialIfNeeded()
{
    if (m_app.storedFlag(QStringLiteral("tutorial.completed")))
        return;
    m_app.setShowTutorial(true);
}

void FirstLaunchSequence::present(GuardedDialog *sheet)
{
    sheet->setWindowModality(Qt::NonModal);
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
    Q_EMIT openSheetChanged();
}

void FirstLaunchSequence::close(QPointer<GuardedDialog> &dialog)
{
    // Forgotten first, so that its own `finished` is not taken for a second ending.
    QPointer<GuardedDialog> closing = dialog;
    dialog.clear();
    if (!closing)
        return;
    // A sheet that already ended itself is not finished again. deleteLater is used because close
    // may run inside that sheet's own signal.
    if (closing->isVisible()) // not when it ended by itself
        closing->finish(QDialog::Accepted);
    closing->deleteLater();
}
