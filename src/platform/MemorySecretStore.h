#pragma once

#include "platform/SecretStore.h"

#include <QHash>
#include <QPair>

// A secret store held in memory, for tests. `setUnavailable(true)` makes every write fail the
// way a missing secret service does and every read find nothing.
class MemorySecretStore final : public SecretStore
{
public:
    QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) override;
    QCoro::Task<> write(QString service, QString account, QByteArray data) override;
    QCoro::Task<> remove(QString service, QString account) override;
    QCoro::Task<bool> isAvailable() override;

    void setUnavailable(bool unavailable) { m_unavailable = unavailable; }
    qsizetype size() const { return m_items.size(); }
    bool contains(const QString &service, const QString &account) const
    {
        return m_items.contains(qMakePair(service, account));
    }

private:
    QHash<QPair<QString, QString>, QByteArray> m_items;
    bool m_unavailable = false;
};
