#pragma once

#include "model/Agent.h"
#include "ui/agents/wizard/AgentCreationWizardViewState.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>

class AgentCreationWizardViewModel;
class AgentWizardAdvancedStep;
class AgentWizardAvatarStep;
class AgentWizardCompletionStep;
class AgentWizardConnectorStep;
class AgentWizardGeneratingStep;
class AgentWizardNameStep;
class AgentWizardPersonaStep;
class QKeyEvent;

class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class WizardStepIndicator;

// The agent creation wizard's screen: the step indicator, the current step in a scrolling middle
// that centres a short step, and the footer with the step's buttons. It takes the size its host
// gives it (the sheet, or the onboarding that embeds it with a state of its own). Every step is
// built once and follows the wizard state in place.
//
// Keys work whichever child has the focus: Escape presses the footer's left button where one is
// shown ("キャンセル" on the name step, "戻る" from the avatar to the advanced step and after a
// failed generation) and nothing elsewhere; Return presses the step's forward button while it is
// enabled, except in the persona editor (a line break) and while an input method is composing.
// "完了" stores the agent once: it stays disabled from the press until the create action has
// returned, and after a success for good.
class AgentCreationWizardView : public QWidget
{
    Q_OBJECT

public:
    using CompletionHandler = std::function<void(const Agent &)>;
    using CancelHandler = std::function<void()>;

    // `wizard` must outlive the view.
    AgentCreationWizardView(AgentCreationWizardViewModel &wizard,
        AgentCreationWizardViewState::ModelFetcher fetchModels, CompletionHandler onComplete,
        CancelHandler onCancel, QWidget *parent = nullptr);
    ~AgentCreationWizardView() override;

    AgentCreationWizardViewModel &wizard() const { return m_wizard; }
    AgentCreationWizardViewState &state() const { return *m_state; }

    WizardStepIndicator *indicator() const { return m_indicator; }
    QScrollArea *scrollArea() const { return m_scroll; }
    AgentWizardNameStep *nameStep() const { return m_name; }
    AgentWizardAvatarStep *avatarStep() const { return m_avatar; }
    AgentWizardPersonaStep *personaStep() const { return m_persona; }
    AgentWizardConnectorStep *connectorStep() const { return m_connector; }
    AgentWizardAdvancedStep *advancedStep() const { return m_advanced; }
    AgentWizardGeneratingStep *generatingStep() const { return m_generating; }
    AgentWizardCompletionStep *completionStep() const { return m_completion; }
    // The step shown now.
    QWidget *currentBody() const;

    QPushButton *leftButton() const { return m_left; }
    QPushButton *skipButton() const { return m_skip; }
    QPushButton *rightButton() const { return m_right; }
    // The save-error alert while it is open.
    QMessageBox *saveAlert() const { return m_alert; }

    // The create action of "完了": stores the agent and hands it to the host, or leaves the
    // wizard on its step with the alert.
    void createAgent();

    // The step labels of the indicator, in step order.
    static QStringList stepLabels();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool handleKey(QObject *receiver, QKeyEvent *event);
    void pressLeft();
    void pressForward();
    void showStep();
    void refreshFooter();
    void showSaveError();
    void restyle();

    AgentCreationWizardViewModel &m_wizard;
    AgentCreationWizardViewState *m_state = nullptr;
    CompletionHandler m_onComplete;
    CancelHandler m_onCancel;

    WizardStepIndicator *m_indicator = nullptr;
    QScrollArea *m_scroll = nullptr;
    AgentWizardNameStep *m_name = nullptr;
    AgentWizardAvatarStep *m_avatar = nullptr;
    AgentWizardPersonaStep *m_persona = nullptr;
    AgentWizardConnectorStep *m_connector = nullptr;
    AgentWizardAdvancedStep *m_advanced = nullptr;
    AgentWizardGeneratingStep *m_generating = nullptr;
    AgentWizardCompletionStep *m_completion = nullptr;
    QList<QWidget *> m_bodies;
    QPropertyAnimation *m_fade = nullptr;
    QPushButton *m_left = nullptr;
    QPushButton *m_skip = nullptr;
    QPushButton *m_right = nullptr;
    QPointer<QMessageBox> m_alert;
    // "完了" was pressed and the create action has not returned yet.
    bool m_creating = false;
};
