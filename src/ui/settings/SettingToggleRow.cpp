/*
 * Wraps one check box and its help button. A click stores the checked state as a boolean setting,
 * and the box then shows the value read back, so a refused write unticks or reticks it.
 */
#include "ui/settings/SettingToggleRow.h"

#include "ui/common/HelpButton.h"
#include "ui/settings/SettingsViewModel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QSignalBlocker>

SettingToggleRow::SettingToggleRow(
    SettingsViewModel &model, const QString &key, const QString &label, const QString &help, QWidget *parent)
    : SettingRow(model, key, parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_toggle = new QCheckBox(label, this);
    m_toggle->setObjectName(QStringLiteral("toggle"));
    row->addWidget(m_toggle);
    m_help = new HelpButton(help, HelpButton::settingsWindowLook(), this);
    row->addWidget(m_help);
    row->addStretch(1);
    // clicked comes only from the user, never from setChecked, so refresh showing a value can
    // never cause a write.
    connect(m_toggle, &QCheckBox::clicked, this, [this](bool on) {
        this->model().setBool(this->key(), on);
        refresh();
    });
    refresh();
}

void SettingToggleRow::refresh()
{
    // The blocker keeps toggled and stateChanged quiet while the model's value is shown.
    const QSignalBlocker blocker(m_toggle);
    m_toggle->setChecked(model().boolValue(key()));
}
