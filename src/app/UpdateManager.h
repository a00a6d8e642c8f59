#pragma once

#include <QObject>

// Software updates on Linux come from the distribution's packages: this manager offers
// nothing and never touches the network. No check can start, `checkForUpdates` returns at
// once, automatic checks are off, and the settings window hides its updates section because
// `isAvailable` is false.
class UpdateManager : public QObject
{
    Q_OBJECT

public:
    explicit UpdateManager(QObject *parent = nullptr);

    bool isAvailable() const { return false; }
    bool canCheckForUpdates() const { return false; }
    bool automaticallyChecksForUpdates() const { return false; }
    // Ignored: there is nothing to check automatically.
    void setAutomaticallyChecksForUpdates(bool enabled);
    // Returns at once without doing anything.
    void checkForUpdates();
};
