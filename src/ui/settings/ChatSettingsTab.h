#pragma once

#include "ui/settings/SettingsForm.h"

class SettingsViewModel;

// The defaults of how a conversation runs: the length limit of a message, emoji reactions and
// autonomous speaking. Each session can override them.
class ChatSettingsTab : public SettingsForm
{
    Q_OBJECT

public:
    explicit ChatSettingsTab(SettingsViewModel &model, QWidget *parent = nullptr);
};
