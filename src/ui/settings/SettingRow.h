#pragma once

#include <QWidget>

class SettingsViewModel;

// A row of the settings window bound to one settings key. It shows the view model's value when
// built and whenever the copy changes, without writing; its control writes only on a user's
// action, once per change, and the row then shows the value read back (so a failed write shows
// the stored value again).
class SettingRow : public QWidget
{
    Q_OBJECT

public:
    SettingRow(SettingsViewModel &model, const QString &key, QWidget *parent = nullptr);

    const QString &key() const { return m_key; }

    // Shows the view model's value; emits nothing and writes nothing.
    virtual void refresh() = 0;

protected:
    SettingsViewModel &model() const { return m_model; }

private:
    SettingsViewModel &m_model;
    QString m_key;
};
