#pragma once

#include "model/ConnectorModel.h"

#include <QList>
#include <QWidget>

class AgentCreationWizardViewModel;
class AgentCreationWizardViewState;
class QComboBox;
class QLabel;
class QLineEdit;

// The advanced step's model section: "Model" over one of three rows, as the view state says:
// the free "Model ID" field when no list exists, a progress line while one is fetched, or the
// picker ("Default", the models, "Custom...") with the field beside it while a custom id is
// typed. The picker's entries are rebuilt only when the list changes; its selection is set from
// the state without signals and is blank when the model names no entry.
class AgentWizardModelSection : public QWidget
{
    Q_OBJECT

public:
    AgentWizardModelSection(
        AgentCreationWizardViewModel &wizard, AgentCreationWizardViewState &state, QWidget *parent = nullptr);

    QComboBox *picker() const { return m_picker; }
    QLineEdit *modelField() const { return m_field; }
    QWidget *progressRow() const { return m_progress; }
    QLabel *caption() const { return m_caption; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void restyle();

    AgentCreationWizardViewModel &m_wizard;
    AgentCreationWizardViewState &m_state;
    QLabel *m_caption = nullptr;
    QWidget *m_row = nullptr;
    QComboBox *m_picker = nullptr;
    QLineEdit *m_field = nullptr;
    QWidget *m_progress = nullptr;
    QLabel *m_progressText = nullptr;
    QList<ConnectorModel> m_listed;
    bool m_built = false;
};
