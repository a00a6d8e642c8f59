#pragma once

#include "ui/onboarding/OnboardingPage.h"

#include <QList>

class DoneAgentRow;
class OnboardingWizardViewModel;
class QLabel;

// The last screen: done, the session that was made (when one was) and the agents, each opening
// its profile on a click.
class OnboardingDonePage : public OnboardingPage
{
    Q_OBJECT

public:
    explicit OnboardingDonePage(OnboardingWizardViewModel &vm, QWidget *parent = nullptr);

    // Null when no session was stored.
    QLabel *sessionLine() const { return m_session; }
    const QList<DoneAgentRow *> &rows() const { return m_rows; }

protected:
    void rebuild() override;

private:
    OnboardingWizardViewModel &m_vm;
    QWidget *m_content = nullptr;
    QLabel *m_session = nullptr;
    QList<DoneAgentRow *> m_rows;
};
