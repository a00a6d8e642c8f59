/*
 * Only relays notifyChanged calls as the settingsDidChange signal.
 */
#include "app/SettingsNotifier.h"

SettingsNotifier::SettingsNotifier(QObject *parent)
    : QObject(parent)
{
}

void SettingsNotifier::notifyChanged()
{
    Q_EMIT settingsDidChange();
}
