#pragma once

#include <QString>

// One row of the wizard's list of customised settings: a setting whose chosen value differs
// from the value the session would otherwise inherit.
struct SessionSettingDiff
{
    QString key;
    QString label; // short label
    QString defaultFormatted; // the inherited value as display text
    QString currentFormatted; // the chosen value as display text

    friend bool operator==(const SessionSettingDiff &, const SessionSettingDiff &) = default;
};
