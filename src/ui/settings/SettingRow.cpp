/*
 * Binds a row to one key, names it after that key, and makes every settingsChanged of the view
 * model call the row's refresh.
 */
#include "ui/settings/SettingRow.h"

#include "ui/settings/SettingsViewModel.h"

SettingRow::SettingRow(SettingsViewModel &model, const QString &key, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_key(key)
{
    setObjectName(key);
    connect(&model, &SettingsViewModel::settingsChanged, this, [this] { refresh(); });
}
