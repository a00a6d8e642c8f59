/*
 * Turns a run's stored fields into the texts shown for it: durations, times of day, the reaction
 * emoji taken from its output, and the one-sentence summary. Each function stands alone. The only
 * state is the two function-local statics in formatTime, built once on the first call.
 * extractReactionEmoji runs a plain JSON pattern and then an escaped one through firstCapture, and
 * its result is what summaryText expects as `emoji`.
 */
#include "ui/panels/ProcessLogFormat.h"

#include "common/TimeFormat.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>

namespace ProcessLogFormat {

namespace {

// A namespace has no QObject::tr of its own, so translations are looked up under the context name
// "ProcessLogFormat".
QString tr(const char *text)
{
    return QCoreApplication::translate("ProcessLogFormat", text);
}

} // namespace

QString formatDuration(qint64 milliseconds)
{
    if (milliseconds < 1000)
        return QString::number(milliseconds) + QStringLiteral("ms");
    // 1234 ms gives 1.234, printed as "1.2s"; 59999 ms gives 59.999, which %.1f prints as "60.0s".
    if (milliseconds < 60000)
        return QString::asprintf("%.1fs", double(milliseconds) / 1000.0);
    // 65000 ms gives 65000 / 60000 = 1 minute and 65000 % 60000 / 1000 = 5 seconds, so "1m 5s".
    // Seconds are not zero-padded, and hours are counted as minutes.
    return QStringLiteral("%1m %2s").arg(milliseconds / 60000).arg(milliseconds % 60000 / 1000);
}

QString withSeconds(QString pattern)
{
    // Fields are letters outside single quotes; quoted text is literal.
    bool quoted = false;
    // Index just past the first unquoted run of 'm's, or -1 while none has been seen.
    qsizetype minutesEnd = -1;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // A doubled quote toggles twice, so the mode ends up as it was.
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        // Any unquoted 's', even one after the minutes, returns the pattern untouched.
        if (c == QLatin1Char('s'))
            return pattern; // seconds are shown already
        // Only the first minutes run is recorded, because minutesEnd is no longer negative after
        // it. For "H:mm", i is 2 and end walks to 4, so ":ss" is inserted at index 4.
        if (c == QLatin1Char('m') && minutesEnd < 0) {
            qsizetype end = i;
            while (end < pattern.size() && pattern.at(end) == QLatin1Char('m'))
                ++end;
            minutesEnd = end;
        }
    }
    // A pattern with no unquoted 'm' gets nothing inserted.
    if (minutesEnd >= 0)
        pattern.insert(minutesEnd, QStringLiteral(":ss"));
    return pattern;
}

QString mediumTimeFormat(const QLocale &locale)
{
    return withSeconds(locale.timeFormat(QLocale::ShortFormat));
}

QString formatTime(const QString &text)
{
    const std::optional<QDateTime> time = TimeFormat::parse(text);
    if (!time)
        return text;
    // One style for every run, whichever form its times were stored in.
    static const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    static const QString pattern = mediumTimeFormat(japanese);
    // The instant is moved to local time before its time of day is taken, and the date is dropped.
    return japanese.toString(time->toLocalTime().time(), pattern);
}

std::optional<QString> firstCapture(const QString &pattern, const QString &text)
{
    const QRegularExpression expression(pattern, QRegularExpression::UseUnicodePropertiesOption);
    // Without a group there is no capture 1 to return.
    if (!expression.isValid() || expression.captureCount() < 1)
        return std::nullopt;
    const QRegularExpressionMatch match = expression.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString captured = match.captured(1);
    // A quoted "null" value counts as no reaction.
    if (captured.isEmpty() || captured == QLatin1String("null"))
        return std::nullopt;
    return captured;
}

std::optional<QString> extractReactionEmoji(const std::optional<QString> &output)
{
    if (!output || output->isEmpty())
        return std::nullopt;
    // In escaped text such as \"reaction\": \"x\", a backslash stands before each closing quote,
    // so this pattern misses it. The second pattern, whose backslashes are optional, is then
    // tried.
    if (auto emoji = firstCapture(QStringLiteral("\"reaction\"\\s*:\\s*\"([^\"]+)\""), *output))
        return emoji;
    // The same object written as a string inside other JSON: each quote preceded by a backslash.
    return firstCapture(
        QStringLiteral("\\\\?\"reaction\\\\?\"\\s*:\\\\?\\s*\\\\?\"([^\"\\\\]+)\\\\?\""), *output);
}

QString summaryText(
    const QString &agentName, ProcessStatus status, const QString &role, const std::optional<QString> &emoji)
{
    // Role only refines the completed case; running, failed and cancelled runs read the same
    // whatever their role.
    switch (status) {
    case ProcessStatus::running:
        return tr("%1 is processing...").arg(agentName);
    case ProcessStatus::completed:
        if (role == QLatin1String("autonomous"))
            return tr("%1 spoke autonomously").arg(agentName);
        if (role == QLatin1String("facilitator_internal"))
            return tr("%1 made a routing decision").arg(agentName);
        if (role == QLatin1String("reaction")) {
            // A reaction run whose output held no usable emoji is reported as skipped.
            if (emoji)
                return tr("%1 reacted %2").arg(agentName, *emoji);
            return tr("%1 skipped reaction").arg(agentName);
        }
        return tr("%1 responded").arg(agentName);
    case ProcessStatus::failed:
        return tr("%1 encountered an error").arg(agentName);
    case ProcessStatus::cancelled:
        return tr("%1 was cancelled").arg(agentName);
    }
    // Reached only for a status value outside the listed enumerators.
    return agentName;
}

} // namespace ProcessLogFormat
