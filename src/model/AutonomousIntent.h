#pragma once

#include "model/SpeakUrgency.h"

#include <QString>

#include <optional>

// One agent's answer to a reaction prompt: the emoji it reacts with, and whether (and how
// urgently, and why) it wants to speak unprompted.
struct AutonomousIntent
{
    std::optional<QString> reaction;
    bool wantToSpeak = false;
    SpeakUrgency speakUrgency = SpeakUrgency::low;
    QString speakReason; // quoted into the prompt of the unprompted turn

    bool operator==(const AutonomousIntent &) const = default;
};
