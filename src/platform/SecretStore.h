#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// The desktop's secret storage, one item per (service, account). Secrets pass through here
// and nowhere else: implementations never log them and never keep a copy outside the store.
class SecretStore
{
public:
    virtual ~SecretStore() = default;

    // The stored bytes, unchanged; nothing when there is no such item or the store cannot be
    // reached. Never throws.
    virtual QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) = 0;

    // Creates the item or replaces its value. Throws SecretStoreError when the item could not
    // be written; an earlier value is then left as it was.
    virtual QCoro::Task<> write(QString service, QString account, QByteArray data) = 0;

    // Removes the item if there is one. Never throws.
    virtual QCoro::Task<> remove(QString service, QString account) = 0;

    // Whether a secret service answers at all, so that items can be read and written. Asked
    // before a change whose old items must be readable to be kept. Never throws.
    virtual QCoro::Task<bool> isAvailable() = 0;
};
