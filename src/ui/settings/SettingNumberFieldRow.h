#pragma once

#include "ui/settings/SettingRow.h"

class HelpButton;
class QLabel;
class QLineEdit;

// A number field for a setting of decimal digits: label, help button, then a right-aligned
// field 100 px wide whose placeholder is the built-in default, and the unit. Each edit keeps
// only the decimal digits (as ASCII) and writes them; an edit that leaves none writes nothing,
// and the stored value shows again when editing ends.
class SettingNumberFieldRow : public SettingRow
{
    Q_OBJECT

public:
    SettingNumberFieldRow(SettingsViewModel &model, const QString &key, const QString &label,
        const QString &help, const QString &unit, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QLabel *unitLabel() const { return m_unit; }
    HelpButton *helpButton() const { return m_help; }

    void refresh() override;

private:
    void edited(const QString &text);

    QLineEdit *m_field = nullptr;
    QLabel *m_unit = nullptr;
    HelpButton *m_help = nullptr;
    QString m_shown; // the digits the field last showed
    bool m_writing = false;
};
