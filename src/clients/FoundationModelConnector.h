#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class OnDeviceModel;

// Answers one prompt with the on-device language model. Each call has its own session, so
// calls share no context. On Linux the model is unavailable and every call fails with
// OnDeviceModelError.
class FoundationModelConnector
{
public:
    explicit FoundationModelConnector(OnDeviceModel &model)
        : m_model(model)
    {
    }

    bool isAvailable() const;

    // The model's answer, unchanged. The model's errors reach the caller unchanged.
    QCoro::Task<QString> respond(QString prompt, std::optional<QString> instructions);

private:
    OnDeviceModel &m_model;
};
