#pragma once

#include "app/AnalyticsClient.h"

// The only analytics client on Linux: it opens no connection and sends nothing anywhere; each
// event is written with its parameters at debug level to the "colloquin.Analytics" category.
class LoggingAnalyticsClient : public AnalyticsClient
{
public:
    void start(const QString &appIdentifier) override;
    void send(const QString &eventName, const QHash<QString, QString> &parameters) override;
    void stop() override;
};
