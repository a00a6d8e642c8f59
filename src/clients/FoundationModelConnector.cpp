/*
 * Reports whether the on-device model is available, and answers a prompt by opening a model
 * session with the instructions and awaiting that session's reply.
 */
#include "clients/FoundationModelConnector.h"

#include "platform/OnDeviceModel.h"

bool FoundationModelConnector::isAvailable() const
{
    return m_model.isAvailable();
}

QCoro::Task<QString> FoundationModelConnector::respond(QString prompt, std::optional<QString> instructions)
{
    std::unique_ptr<OnDeviceModelSession> session = m_model.makeSession(std::move(instructions));
    co_return co_await session->respond(std::move(prompt));
}
