#pragma once

#include <QHash>
#include <QString>

// What the analytics facade needs of a usage-analytics client: start, send one named signal
// with text parameters, stop.
class AnalyticsClient
{
public:
    virtual ~AnalyticsClient() = default;

    virtual void start(const QString &appIdentifier) = 0;
    virtual void send(const QString &eventName, const QHash<QString, QString> &parameters) = 0;
    virtual void stop() = 0;
};
