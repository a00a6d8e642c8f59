#pragma once

#include "ui/settings/SettingsForm.h"

class SettingsViewModel;

// The defaults of context management (how much of the past conversation goes to the agents)
// and of agent memory. Each session can override them.
class AdvancedSettingsTab : public SettingsForm
{
    Q_OBJECT

public:
    explicit AdvancedSettingsTab(SettingsViewModel &model, QWidget *parent = nullptr);
};
