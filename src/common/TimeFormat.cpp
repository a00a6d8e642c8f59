#include "common/TimeFormat.h"

#include <QTimeZone>

namespace TimeFormat {

QString toIso(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

QString nowIso()
{
    return toIso(QDateTime::currentDateTimeUtc());
}

std::optional<QDateTime> parse(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // SQLite form: date, one blank, time; it carries no zone and is UTC by contract. The ISO
    // form (with "T") is read first when it can be one, as the pattern reader is the slow one.
    QDateTime dt;
    if (!t.contains(QLatin1Char('T'))) {
        dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (dt.isValid()) {
            dt.setTimeZone(QTimeZone::utc());
            return dt;
        }
    }
    dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid())
        return std::nullopt;
    if (dt.timeSpec() == Qt::LocalTime)
        dt.setTimeZone(QTimeZone::utc()); // an ISO text without zone is taken as UTC too
    return dt.toUTC();
}

} // namespace TimeFormat
