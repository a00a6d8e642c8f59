#pragma once

#include "model/Agent.h"
#include "ui/common/ThemeColors.h"

#include <QColor>
#include <QString>

// The colour of a connector command (exact, case-sensitive): purple "claude", blue "gemini" and
// "gemini-api", green "codex" and "chatgpt-api", orange "claude-api", cyan "apple-intelligence",
// gray for every other command.
ColorToken connectorColorToken(const QString &command);

// The colour of the agent's connector in the current scheme.
QColor connectorColor(const Agent &agent);
