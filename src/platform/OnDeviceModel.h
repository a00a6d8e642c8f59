#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// One conversation with the system's on-device language model. Lives for one call.
class OnDeviceModelSession
{
public:
    virtual ~OnDeviceModelSession() = default;
    // The model's answer to `prompt`, unchanged, with the model's default sampling, temperature
    // and length. Throws the model's own error.
    virtual QCoro::Task<QString> respond(QString prompt) = 0;
};

// The system's on-device language model.
class OnDeviceModel
{
public:
    virtual ~OnDeviceModel() = default;
    virtual bool isAvailable() const = 0;
    // A fresh session with no tools and the given instructions (none: a session without).
    // Throws OnDeviceModelError when there is no model on this system.
    virtual std::unique_ptr<OnDeviceModelSession> makeSession(std::optional<QString> instructions) = 0;
};
