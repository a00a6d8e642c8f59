#pragma once

#include <QHash>
#include <QString>

// One settings preset of the session wizard: a named set of session-setting values.
struct SessionSettingsPreset
{
    QString id; // stable: "quiet", "standard", "deep", "lively", "heated"
    QString label; // translated display name
    QString icon; // symbol name
    QString description; // translated one-line description
    QHash<QString, QString> overrides; // key → decimal text

    friend bool operator==(const SessionSettingsPreset &, const SessionSettingsPreset &) = default;
};
