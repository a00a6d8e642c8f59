#pragma once

#include "ui/onboarding/OnboardingPage.h"

class OnboardingWizardViewModel;
class QLineEdit;

// The onboarding's first screen: a greeting and the field of the name the agents will call the
// user by, bound both ways to the wizard's `userName` (every keystroke is stored as typed).
class OnboardingWelcomePage : public OnboardingPage
{
    Q_OBJECT

public:
    static constexpr int kFieldWidth = 300;

    explicit OnboardingWelcomePage(OnboardingWizardViewModel &vm, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    OnboardingWizardViewModel &m_vm;
    QLineEdit *m_name = nullptr;
};
