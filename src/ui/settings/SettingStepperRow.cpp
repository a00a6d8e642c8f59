/*
 * Wraps a SettingStepper so that each step writes the stepped value, clamped into the stepper's
 * range, through the view model, and the row then shows the integer read back.
 */
#include "ui/settings/SettingStepperRow.h"

#include "ui/common/SettingStepper.h"
#include "ui/settings/SettingsViewModel.h"

#include <QHBoxLayout>

SettingStepperRow::SettingStepperRow(SettingsViewModel &model, const QString &key, const QString &label,
    const QString &help, qint64 minimum, qint64 maximum, qint64 step, QWidget *parent)
    : SettingRow(model, key, parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_stepper = new SettingStepper(label, help, minimum, maximum, step, this);
    m_stepper->setObjectName(QStringLiteral("stepper"));
    row->addWidget(m_stepper);
    connect(m_stepper, &SettingStepper::stepped, this, [this](qint64 value) {
        // Clamped against the stepper's own bounds: with a range of 0 to 5, a step to 6 stores 5.
        this->model().setClampedInt(this->key(), value, m_stepper->minimum(), m_stepper->maximum());
        refresh();
    });
    refresh();
}

void SettingStepperRow::refresh()
{
    m_stepper->setValue(model().intValue(key()));
}
