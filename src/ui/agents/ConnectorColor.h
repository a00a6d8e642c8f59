#pragma once

#include "model/Agent.h"
#include "model/CLITool.h"
#include "ui/common/ThemeColors.h"

#include <QColor>
#include <QString>

// The colour of a connector command (exact, case-sensitive): a command-line tool's own (see
// CLITool), blue "gemini-api", green "chatgpt-api", orange "claude-api", cyan
// "apple-intelligence", gray for every other command.
ColorToken connectorColorToken(const QString &command);

// The theme colour a command-line tool names; gray for a name the theme does not have.
ColorToken toolColorToken(const CLITool &tool);

// The colour of the agent's connector in the current scheme.
QColor connectorColor(const Agent &agent);
