#include "ui/chat/BubbleText.h"

#include "common/TimeFormat.h"

namespace BubbleText {

QString formatTime(const QString &createdAt)
{
    const auto time = TimeFormat::parse(createdAt);
    if (!time)
        return {};
    // The zone is read once: asking the system for it on every row costs more than the rest.
    static const QTimeZone system = QTimeZone::systemTimeZone();
    return time->toTimeZone(system).toString(QStringLiteral("HH:mm"));
}

QString formatTime(const QString &createdAt, const QTimeZone &zone)
{
    const auto time = TimeFormat::parse(createdAt);
    if (!time)
        return {};
    return time->toTimeZone(zone).toString(QStringLiteral("HH:mm"));
}

bool mentionsUser(QStringView content, const Session *session)
{
    if (!session || session->userName.isEmpty())
        return false;
    return content.contains(QString(QLatin1Char('@') + session->userName));
}

} // namespace BubbleText
