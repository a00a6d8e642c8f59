/*
 * Logs analytics events instead of sending them: start and stop do nothing, and send writes each
 * event with its parameters at debug level.
 */
#include "app/LoggingAnalyticsClient.h"

#include "common/Logging.h"

#include <QStringList>

COLLOQUIN_DECLARE_LOG(lcAnalytics)

void LoggingAnalyticsClient::start(const QString &) { }

void LoggingAnalyticsClient::send(const QString &eventName, const QHash<QString, QString> &parameters)
{
    QStringList pairs;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        pairs.append(it.key() + QLatin1Char('=') + it.value());
    // Sorting makes the line independent of QHash order: {b=2, a=1} logs as "{a=1, b=2}".
    pairs.sort();
    qCDebug(lcAnalytics, "event %s {%s}", qUtf8Printable(eventName),
        qUtf8Printable(pairs.join(QStringLiteral(", "))));
}

void LoggingAnalyticsClient::stop() { }
