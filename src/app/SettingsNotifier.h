#pragma once

#include <QObject>

// The application-wide "settings changed" signal: the settings window calls `notifyChanged`
// after every successful change of a global setting; the application reloads its settings copy
// and re-applies the theme on `settingsDidChange`.
class SettingsNotifier : public QObject
{
    Q_OBJECT

public:
    explicit SettingsNotifier(QObject *parent = nullptr);

    void notifyChanged();

Q_SIGNALS:
    void settingsDidChange();
};
