#pragma once

#include "model/Agent.h"
#include "ui/onboarding/OnboardingPage.h"

#include <QList>
#include <QString>

#include <optional>

class OnboardingWizardViewModel;
class QPushButton;
class QToolButton;

// The manual path's review: the agent created last with its card, the list of every agent
// created so far (from two on) with a remove button each, and the button that opens the
// wizard for one more. Rebuilt from `createdAgents` on every change.
class OnboardingAgentReviewPage : public OnboardingPage
{
    Q_OBJECT

public:
    explicit OnboardingAgentReviewPage(OnboardingWizardViewModel &vm, QWidget *parent = nullptr);

    QWidget *latestCard() const { return m_latestCard; }
    // The remove buttons of the list's rows, in list order; none while the list is hidden.
    const QList<QToolButton *> &removeButtons() const { return m_removeButtons; }
    QPushButton *addButton() const { return m_add; }

    // The persona preset an agent's card shows: the first whose traits equal the agent's.
    static std::optional<QString> matchingPresetId(const Agent &agent);

protected:
    void rebuild() override;

private:
    QWidget *latestAgentCard(const Agent &agent);
    QWidget *createdAgentRow(const Agent &agent);

    OnboardingWizardViewModel &m_vm;
    QWidget *m_content = nullptr;
    QWidget *m_latestCard = nullptr;
    QList<QToolButton *> m_removeButtons;
    QPushButton *m_add = nullptr;
};
