#pragma once

#include "ui/common/GuardedDialog.h"
#include "ui/onboarding/EmbeddedAgentWizard.h"
#include "ui/onboarding/OnboardingWizardViewModel.h"

#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>

class AppViewModel;
class ColloquinApplication;
class OnboardingProgressDots;
class QKeyEvent;
class QPushButton;
class QScrollArea;

// The first-run onboarding sheet: a fixed 640 × 560 window-modal dialog holding the one wizard
// state for its whole life, with the progress dots on top, the current step's screen in a
// scroll area and the footer with the step's back and forward buttons. At the agent creation
// step the embedded wizard takes the whole sheet instead. Only finishing closes it.
//
// Keys: Escape presses "戻る" when the footer shows it; Return and Enter press the forward
// button when it is shown and enabled; neither does anything else, and neither is taken from
// an input method's composition. At the agent creation step the embedded wizard has both.
class OnboardingWizardView : public GuardedDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 560;
    static constexpr int kStepChangeMs = 250;

    using Step = OnboardingWizardViewModel::Step;
    using Completion = std::function<void()>;

    // Takes `vm`. `appViewModel` must outlive the sheet; `onComplete` runs once onboarding is
    // finished (the presenter closes the sheet then).
    OnboardingWizardView(std::unique_ptr<OnboardingWizardViewModel> vm, AppViewModel &appViewModel,
        Completion onComplete, QWidget *parent = nullptr);
    ~OnboardingWizardView() override;

    // The sheet over the application's services and storage, with a fresh wizard state.
    static OnboardingWizardView *create(ColloquinApplication &app, Completion onComplete, QWidget *parent);

    // Step changes slide the old screen out; never in tests (they change nothing of the state).
    static void setTransitionsEnabled(bool enabled);

    OnboardingWizardViewModel &vm() const { return *m_vm; }
    OnboardingProgressDots *dots() const { return m_dots; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QPushButton *backButton() const { return m_back; }
    QPushButton *forwardButton() const { return m_forward; }
    // The screen of `step` (null for agentCreation, whose screen is the embedded wizard).
    QWidget *page(Step step) const { return m_pages.value(step); }
    // The screen shown now.
    QWidget *currentPage() const;
    EmbeddedAgentWizard *embeddedWizard() const { return m_wizard; }

    // The done step's "チャットを始める": records onboarding as done, reloads the application's
    // agents and sessions, opens the new session and reports completion.
    void startChat();

private:
    void showStep();
    void refreshFooter();
    void showAgentWizard();
    void pressBack();
    void pressForward();
    bool handleKey(QKeyEvent *event);
    void chooseManual();
    void chooseQuickStart();

    std::unique_ptr<OnboardingWizardViewModel> m_vm;
    AppViewModel &m_app;
    Completion m_onComplete;
    QWidget *m_body = nullptr;
    OnboardingProgressDots *m_dots = nullptr;
    QWidget *m_header = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_divider = nullptr;
    QWidget *m_footer = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_forward = nullptr;
    QHash<Step, QWidget *> m_pages;
    QPointer<EmbeddedAgentWizard> m_wizard;
    QWidget *m_wizardHost = nullptr;
    std::optional<Step> m_shownStep;
    bool m_completed = false;
};
