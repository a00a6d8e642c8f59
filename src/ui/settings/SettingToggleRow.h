#pragma once

#include "ui/settings/SettingRow.h"

class HelpButton;
class QCheckBox;

// A check box for a "true"/"false" setting, its help button right after it. Checked exactly for
// the text "true"; a click writes "true" or "false".
class SettingToggleRow : public SettingRow
{
    Q_OBJECT

public:
    SettingToggleRow(SettingsViewModel &model, const QString &key, const QString &label, const QString &help,
        QWidget *parent = nullptr);

    QCheckBox *toggle() const { return m_toggle; }
    HelpButton *helpButton() const { return m_help; }

    void refresh() override;

private:
    QCheckBox *m_toggle = nullptr;
    HelpButton *m_help = nullptr;
};
