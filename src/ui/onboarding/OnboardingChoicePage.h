#pragma once

#include "ui/onboarding/OnboardingPage.h"

class OnboardingCard;

// The choice between building agents by hand and the quick start: two cards side by side,
// each acting at once on a click (they have no selected state).
class OnboardingChoicePage : public OnboardingPage
{
    Q_OBJECT

public:
    explicit OnboardingChoicePage(QWidget *parent = nullptr);

    OnboardingCard *manualCard() const { return m_manual; }
    OnboardingCard *quickStartCard() const { return m_quickStart; }

Q_SIGNALS:
    void manualChosen();
    void quickStartChosen();

private:
    OnboardingCard *m_manual = nullptr;
    OnboardingCard *m_quickStart = nullptr;
};
