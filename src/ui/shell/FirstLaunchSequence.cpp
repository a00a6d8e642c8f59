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
{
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
        // No connector sheet to show: the sequence goes on as if it had been completed.
        onConnectorSetupComplete();
        return;
    }
    QPointer<FirstLaunchSequence> self = this;
    m_connectorSetup = m_hooks.connectorSetup(m_window, m_isFirstLaunchSetup, [self] {
        if (self)
            self->onConnectorSetupComplete();
    });
    if (!m_connectorSetup)
        return;
    m_connectorSetup->setDismissable(!m_isFirstLaunchSetup);
    m_connectorSetup->setWindowModality(Qt::WindowModal);
    m_connectorSetup->open();
}

void FirstLaunchSequence::onConnectorSetupComplete()
{
    close(m_connectorSetup);
    if (m_isFirstLaunchSetup) {
        m_isFirstLaunchSetup = false;
        QTimer::singleShot(kOnboardingDelayMs, this, &FirstLaunchSequence::showOnboarding);
    }
    m_app.reloadAgents();
}

void FirstLaunchSequence::showOnboarding()
{
    if (m_onboarding || !m_hooks.onboarding)
        return;
    QPointer<FirstLaunchSequence> self = this;
    m_onboarding = m_hooks.onboarding(m_window, [self] {
        if (self)
            self->onOnboardingComplete();
    });
    if (!m_onboarding)
        return;
    m_onboarding->setDismissable(false);
    m_onboarding->setWindowModality(Qt::WindowModal);
    m_onboarding->open();
    Q_EMIT onboardingShown();
}

void FirstLaunchSequence::onOnboardingComplete()
{
    close(m_onboarding);
    QTimer::singleShot(kTutorialDelayMs, this, &FirstLaunchSequence::showTutorialIfNeeded);
}

void FirstLaunchSequence::showTutorialIfNeeded()
{
    if (m_app.storedFlag(QStringLiteral("tutorial.completed")))
        return;
    m_app.setShowTutorial(true);
}

void FirstLaunchSequence::close(QPointer<GuardedDialog> &dialog)
{
    if (!dialog)
        return;
    dialog->finish(QDialog::Accepted);
    dialog->deleteLater();
    dialog.clear();
}
