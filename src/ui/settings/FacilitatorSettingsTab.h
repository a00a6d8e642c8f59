#pragma once

#include "ui/settings/SettingsForm.h"

class SettingsViewModel;

// The defaults of the facilitator: automatic summaries, gating of autonomous speech and the
// retries of a routing decision. Each session can override them.
class FacilitatorSettingsTab : public SettingsForm
{
    Q_OBJECT

public:
    explicit FacilitatorSettingsTab(SettingsViewModel &model, QWidget *parent = nullptr);
};
