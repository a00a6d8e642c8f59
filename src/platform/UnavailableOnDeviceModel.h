#pragma once

#include "platform/OnDeviceModel.h"

// Linux has no system language model: this one reports itself unavailable and every use fails
// with OnDeviceModelError.
class UnavailableOnDeviceModel final : public OnDeviceModel
{
public:
    bool isAvailable() const override { return false; }
    std::unique_ptr<OnDeviceModelSession> makeSession(std::optional<QString> instructions) override;
};
