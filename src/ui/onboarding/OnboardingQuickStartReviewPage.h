#pragma once

#include "model/Agent.h"
#include "ui/onboarding/OnboardingPage.h"

#include <QList>

class CapsuleLabel;
class OnboardingWizardViewModel;
class QPushButton;

// The quick start's proposal: one card per candidate (avatar, name with the connector's chip,
// persona name, persona text cut at two lines) and "シャッフル", which draws a new set.
class OnboardingQuickStartReviewPage : public OnboardingPage
{
    Q_OBJECT

public:
    explicit OnboardingQuickStartReviewPage(OnboardingWizardViewModel &vm, QWidget *parent = nullptr);

    const QList<QWidget *> &cards() const { return m_cards; }
    // The connector chip of each card, in card order.
    const QList<CapsuleLabel *> &chips() const { return m_chips; }
    QPushButton *shuffleButton() const { return m_shuffle; }

protected:
    void rebuild() override;

private:
    QWidget *candidateCard(const Agent &agent, QWidget *parent);

    OnboardingWizardViewModel &m_vm;
    QWidget *m_content = nullptr;
    QList<QWidget *> m_cards;
    QList<CapsuleLabel *> m_chips;
    QPushButton *m_shuffle = nullptr;
};
