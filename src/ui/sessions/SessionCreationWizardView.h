#pragma once

#include "model/Agent.h"

#include <QDialog>
#include <QList>

#include <functional>

class DatabaseManager;
class QLabel;
class QPushButton;
class QScrollArea;
class SessionCreationWizardViewModel;
class SessionListViewModel;
class WizardAgentStep;
class WizardNameStep;
class WizardPurposeStep;
class WizardStepIndicator;
class WizardStyleStep;

// The sheet in which a session is created: the step indicator, the current step's body in a
// scroll area, and the footer. Keys work whichever child has the focus: Escape closes the
// wizard on the first step (nothing is written) and goes back on the others; Return presses the
// right footer button while it is enabled, except in the custom-instruction editor (a line
// break) and in the description, where Shift+Return breaks a line. A Return that commits an
// input-method composition presses nothing. A failed creation keeps the wizard open with its
// choices and says why.
class SessionCreationWizardView : public QDialog
{
    Q_OBJECT

public:
    using CreatedAction = std::function<void(const QString &sessionId)>;

    static constexpr int kSide = 520;

    // `storage` and `list` must outlive the dialog. `agents` are offered in the order given.
    SessionCreationWizardView(DatabaseManager &storage, SessionListViewModel &list, QList<Agent> agents,
        CreatedAction onCreated, QWidget *parent = nullptr);
    ~SessionCreationWizardView() override;

    SessionCreationWizardViewModel &model() const { return *m_model; }
    WizardStepIndicator *indicator() const { return m_indicator; }
    WizardPurposeStep *purposeStep() const { return m_purpose; }
    WizardAgentStep *agentStep() const { return m_agents; }
    WizardStyleStep *styleStep() const { return m_style; }
    WizardNameStep *nameStep() const { return m_name; }
    // The step body shown now.
    QWidget *currentBody() const;
    QPushButton *leftButton() const { return m_left; }
    QPushButton *rightButton() const { return m_right; }
    // The failure warning: hidden until a creation fails.
    QWidget *failureWarning() const { return m_warning; }
    QLabel *failureDetail() const { return m_warningDetail; }

protected:
    void changeEvent(QEvent *event) override;

private:
    bool handleKey(QObject *receiver, QKeyEvent *event);
    void pressLeft();
    void pressRight();
    void create();
    void showStep();
    void refresh();
    void restyle();

    DatabaseManager &m_storage;
    SessionListViewModel &m_list;
    QList<Agent> m_agentList;
    CreatedAction m_onCreated;
    SessionCreationWizardViewModel *m_model = nullptr;
    WizardStepIndicator *m_indicator = nullptr;
    QScrollArea *m_scroll = nullptr;
    WizardPurposeStep *m_purpose = nullptr;
    WizardAgentStep *m_agents = nullptr;
    WizardStyleStep *m_style = nullptr;
    WizardNameStep *m_name = nullptr;
    QWidget *m_warning = nullptr;
    QLabel *m_warningSymbol = nullptr;
    QLabel *m_warningTitle = nullptr;
    QLabel *m_warningDetail = nullptr;
    QPushButton *m_left = nullptr;
    QPushButton *m_right = nullptr;
};
