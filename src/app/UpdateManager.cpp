/*
 * Gives the empty bodies of the updates interface; nothing is stored.
 */
#include "app/UpdateManager.h"

UpdateManager::UpdateManager(QObject *parent)
    : QObject(parent)
{
}

void UpdateManager::setAutomaticallyChecksForUpdates(bool) { }

void UpdateManager::checkForUpdates() { }
