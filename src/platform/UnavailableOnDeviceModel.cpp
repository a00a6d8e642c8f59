/*
 * Session creation always throws OnDeviceModelError; the instructions argument is ignored.
 */
#include "platform/UnavailableOnDeviceModel.h"

#include "platform/OnDeviceModelError.h"

std::unique_ptr<OnDeviceModelSession> UnavailableOnDeviceModel::makeSession(std::optional<QString>)
{
    throw OnDeviceModelError();
}
