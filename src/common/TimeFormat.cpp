#include "common/TimeFormat.h"

#include <QTimeZone>

namespace TimeFormat {

namespace {

constexpr qsizetype kDateLength = 10; // "YYYY-MM-DD"

// The value of `count` ASCII digits at `at`, or -1 when one of them is no digit.
int digits(QStringView text, qsizetype at, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text.at(at + i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// Qt's ISO reader also takes one-digit hours and minutes in an offset ("+9", "-1", "+09:0");
// only "+hh", "+hhmm" and "+hh:mm" (or with "-") are offsets here. Any sign after the date
// starts the offset, as neither the time nor its fraction holds one.
bool hasWellFormedOffset(QStringView text)
{
    qsizetype sign = kDateLength;
    while (sign < text.size() && text.at(sign) != u'+' && text.at(sign) != u'-')
        ++sign;
    if (sign >= text.size())
        return true;
    const QStringView offset = text.mid(sign + 1);
    switch (offset.size()) {
    case 2: // hh
        return digits(offset, 0, 2) >= 0;
    case 4: // hhmm
        return digits(offset, 0, 4) >= 0;
    case 5: // hh:mm
        return offset.at(2) == u':' && digits(offset, 0, 2) >= 0 && digits(offset, 3, 2) >= 0;
    default:
        return false;
    }
}

// A time is kept only when `toIso` writes it as a text that reads back: a four-digit year once
// in UTC. An offset can carry a time just inside that range out of it ("9999-12-31T23:00:00-01:00"
// is in the year 10000).
std::optional<QDateTime> writable(const QDateTime &utc)
{
    const int year = utc.date().year();
    if (year < 1 || year > 9999)
        return std::nullopt;
    return utc;
}

} // namespace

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
    if (!hasWellFormedOffset(t))
        return std::nullopt;
    dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid())
        return std::nullopt;
    if (dt.timeSpec() == Qt::LocalTime)
        dt.setTimeZone(QTimeZone::utc()); // an ISO text without zone is taken as UTC too
    return writable(dt.toUTC());
}

std::optional<QDateTime> parseInternetDateTime(QStringView text)
{
    constexpr qsizetype kDateTimeLength = 19; // "YYYY-MM-DDThh:mm:ss"
    if (text.size() < kDateTimeLength + 1)
        return std::nullopt;
    auto at = [&text](qsizetype i, char16_t c) { return text.at(i).unicode() == c; };
    if (!at(4, u'-') || !at(7, u'-') || !at(10, u'T') || !at(13, u':') || !at(16, u':'))
        return std::nullopt;
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;

    qsizetype i = kDateTimeLength;
    int milliseconds = 0;
    if (at(i, u'.')) {
        ++i;
        const qsizetype first = i;
        while (i < text.size() && text.at(i).unicode() >= u'0' && text.at(i).unicode() <= u'9') {
            if (i - first < 3)
                milliseconds = milliseconds * 10 + (text.at(i).unicode() - u'0');
            ++i;
        }
        if (i == first)
            return std::nullopt;
        for (qsizetype scale = i - first; scale < 3; ++scale)
            milliseconds *= 10;
        if (i >= text.size())
            return std::nullopt;
    }

    int offsetSeconds = 0;
    if (at(i, u'Z')) {
        ++i;
    } else if (at(i, u'+') || at(i, u'-')) {
        if (text.size() - i != 6 || !at(i + 3, u':'))
            return std::nullopt;
        const int offsetHours = digits(text, i + 1, 2);
        const int offsetMinutes = digits(text, i + 4, 2);
        if (offsetHours < 0 || offsetMinutes < 0 || offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = (offsetHours * 60 + offsetMinutes) * 60 * (at(i, u'-') ? -1 : 1);
        i += 6;
    } else {
        return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;
    return writable(QDateTime(date, QTime(hour, minute, second, milliseconds), QTimeZone::utc())
                        .addSecs(-offsetSeconds)
                        .toUTC());
}

} // namespace TimeFormat
