#pragma once

#include "common/Error.h"

// The on-device language model cannot be used on this system.
class OnDeviceModelError : public Error
{
public:
    QString description() const override
    {
        return QStringLiteral("The on-device model is not available on this system");
    }
};
