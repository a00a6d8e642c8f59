#pragma once

#include "ui/onboarding/OnboardingPage.h"

#include <QList>

class OnboardingAvatarStack;
class OnboardingWizardViewModel;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class WizardChoiceCard;

// The manual path's last screen: the session's name (bound to `manualSessionTitle`), its
// purpose as a grid of ten options in two columns (exactly one selected), and the agents that
// will take part.
class OnboardingSessionPage : public OnboardingPage
{
    Q_OBJECT

public:
    explicit OnboardingSessionPage(OnboardingWizardViewModel &vm, QWidget *parent = nullptr);

    QLineEdit *titleField() const { return m_title; }
    // In declaration order of the purposes.
    const QList<WizardChoiceCard *> &purposeCards() const { return m_purposes; }
    OnboardingAvatarStack *participants() const { return m_avatars; }
    QLabel *participantNames() const { return m_names; }

protected:
    void rebuild() override;

private:
    void showPurpose();

    OnboardingWizardViewModel &m_vm;
    QLineEdit *m_title = nullptr;
    QList<WizardChoiceCard *> m_purposes;
    QVBoxLayout *m_parts = nullptr;
    QWidget *m_participants = nullptr;
    OnboardingAvatarStack *m_avatars = nullptr;
    QLabel *m_names = nullptr;
};
