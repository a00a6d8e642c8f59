#pragma once

#include <QWidget>

class AgentCreationWizardViewModel;
class QLabel;
class QLineEdit;
class QPushButton;

// The name step: the title, the name field with the dice button that draws a pool name, the
// warning while a stored agent has the name, and the hint row. The field writes the wizard's
// name on every edit and is written back only when the name changes elsewhere.
class AgentWizardNameStep : public QWidget
{
    Q_OBJECT

public:
    explicit AgentWizardNameStep(AgentCreationWizardViewModel &wizard, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_field; }
    QPushButton *randomButton() const { return m_random; }
    QLabel *duplicateWarning() const { return m_warning; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void restyle();

    AgentCreationWizardViewModel &m_wizard;
    QLabel *m_title = nullptr;
    QLineEdit *m_field = nullptr;
    QPushButton *m_random = nullptr;
    QLabel *m_warning = nullptr;
    QLabel *m_hintSymbol = nullptr;
    QLabel *m_hint = nullptr;
};
