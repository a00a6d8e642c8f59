#pragma once

#include "platform/SecretStore.h"

// Secrets in the desktop's Secret Service through QtKeychain. QtKeychain's insecure fallback
// (a plain settings file) is never enabled: without a secret service a write fails and nothing
// is stored anywhere.
class KeychainSecretStore final : public SecretStore
{
public:
    QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) override;
    QCoro::Task<> write(QString service, QString account, QByteArray data) override;
    QCoro::Task<> remove(QString service, QString account) override;
    // A Secret Service owns its bus name or the bus can start one.
    QCoro::Task<bool> isAvailable() override;
};
