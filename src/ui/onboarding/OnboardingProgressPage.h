#pragma once

#include "model/Agent.h"
#include "ui/onboarding/OnboardingPage.h"

#include <QList>

class OnboardingWizardViewModel;
class QLabel;
class QProgressBar;

// The quick start under way: one row per stored agent with the state of its self-introduction
// (waiting, generating, skipped with the reason as tooltip, done), the bar of introductions
// finished, and at the end the state of the first session.
class OnboardingProgressPage : public OnboardingPage
{
    Q_OBJECT

public:
    explicit OnboardingProgressPage(OnboardingWizardViewModel &vm, QWidget *parent = nullptr);

    // The status line of each row, in row order (its object name says the status).
    const QList<QWidget *> &statusLines() const { return m_statuses; }
    // Null while no introduction is to be made.
    QProgressBar *progressBar() const { return m_bar; }
    QLabel *countLabel() const { return m_count; }
    // Null until the agents are stored and every introduction is finished.
    QWidget *sessionLine() const { return m_session; }

protected:
    void rebuild() override;

private:
    QWidget *agentRow(qsizetype index, const Agent &agent, QWidget *parent);
    QWidget *statusLine(qsizetype index, const Agent &agent, QWidget *parent);

    OnboardingWizardViewModel &m_vm;
    QWidget *m_content = nullptr;
    QList<QWidget *> m_statuses;
    QProgressBar *m_bar = nullptr;
    QLabel *m_count = nullptr;
    QWidget *m_session = nullptr;
};
