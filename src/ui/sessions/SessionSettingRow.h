#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;
class HelpButton;
class SessionSettingsViewModel;
class SettingStepper;

// One row of the session settings sheet: a control for one key, a reset button shown only while
// the session overrides the key, and the key's help button. Every change is written at once
// through the view model; `refresh` shows what the model holds afterwards.
class SessionSettingRow : public QWidget
{
    Q_OBJECT

public:
    enum class Kind { Toggle, Stepper, Number };

    struct Spec
    {
        QString key;
        QString label;
        Kind kind = Kind::Toggle;
        qint64 minimum = 0; // steppers
        qint64 maximum = 0;
        QString unit; // number rows
    };

    SessionSettingRow(const Spec &spec, SessionSettingsViewModel &model, QWidget *parent = nullptr);

    const Spec &spec() const { return m_spec; }
    bool isOverridden() const;

    // Shows the model's effective value and override state. A number field being edited keeps
    // what is typed; it shows the stored value again when editing ends.
    void refresh();

    // The controls, one of the first three by kind (the others are null).
    QCheckBox *toggle() const { return m_toggle; }
    SettingStepper *stepper() const { return m_stepper; }
    QLineEdit *numberField() const { return m_field; }
    QToolButton *resetButton() const { return m_reset; }
    HelpButton *helpButton() const { return m_help; }

private:
    void numberEdited(const QString &text);

    Spec m_spec;
    SessionSettingsViewModel &m_model;
    QCheckBox *m_toggle = nullptr;
    SettingStepper *m_stepper = nullptr;
    QLineEdit *m_field = nullptr;
    QLabel *m_unit = nullptr;
    QToolButton *m_reset = nullptr;
    HelpButton *m_help = nullptr;
};
