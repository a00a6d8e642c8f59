#pragma once

#include "ui/settings/SettingRow.h"

class SettingStepper;

// A stepper for an integer setting: its label with a help button and the stored value (shown
// as it is, also outside the range, and 0 for a text that is no integer); each step writes the
// neighbouring value clamped into the range.
class SettingStepperRow : public SettingRow
{
    Q_OBJECT

public:
    SettingStepperRow(SettingsViewModel &model, const QString &key, const QString &label, const QString &help,
        qint64 minimum, qint64 maximum, qint64 step = 1, QWidget *parent = nullptr);

    SettingStepper *stepper() const { return m_stepper; }

    void refresh() override;

private:
    SettingStepper *m_stepper = nullptr;
};
