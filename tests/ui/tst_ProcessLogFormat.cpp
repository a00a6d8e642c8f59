/*
 * Checks ProcessLogFormat's pure text helpers: durations, adding seconds to a locale's short time
 * pattern, showing stored timestamps in the local zone, per-status row summaries, and reading a
 * reaction emoji out of a run's output through firstCapture. initTestCase pins the process time
 * zone before any test runs, so the times_data expectations hold on any machine. Each test is
 * data-driven except the locale and capture checks, and none needs a GUI, hence the GUI-less main.
 */
#include "ui/panels/ProcessLogFormat.h"

#include <QTest>

#include <ctime>

using namespace ProcessLogFormat;

class TestProcessLogFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Asia/Tokyo is UTC+9 all year, so every expected time below is the UTC time plus nine hours.
    void initTestCase()
    {
        // Times are shown in the local zone: pinned to one without daylight saving.
        qputenv("TZ", "Asia/Tokyo");
        // tzset() makes the C library read the new TZ value before any conversion happens.
        tzset();
    }

    // Values under 1000 ms, negatives included, print as whole milliseconds. Values under 60000
    // print as seconds to one decimal. From 60000 up they print as whole minutes and whole
    // seconds, with no hour unit.
    void durations_data()
    {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << "0ms";
        QTest::newRow("negative") << qint64(-5) << "-5ms";
        QTest::newRow("just under a second") << qint64(999) << "999ms";
        QTest::newRow("one second") << qint64(1000) << "1.0s";
        QTest::newRow("rounded down") << qint64(1234) << "1.2s";
        QTest::newRow("half") << qint64(2500) << "2.5s";
        // 59950 ms rounds to 60.0 s but stays in the seconds form, because the choice of form is
        // made on the milliseconds before rounding.
        QTest::newRow("rounds up to sixty") << qint64(59950) << "60.0s";
        QTest::newRow("one minute") << qint64(60000) << "1m 0s";
        // 61500 ms is 1 minute and 1.5 seconds, and the fraction is cut off rather than rounded,
        // as 65535 giving "1m 5s" shows again.
        QTest::newRow("remainder dropped") << qint64(61500) << "1m 1s";
        QTest::newRow("not rounded") << qint64(65535) << "1m 5s";
        QTest::newRow("an hour") << qint64(3600000) << "60m 0s";
    }
    void durations()
    {
        QFETCH(qint64, milliseconds);
        QFETCH(QString, expected);
        QCOMPARE(formatDuration(milliseconds), expected);
    }

    // ":ss" goes right after the minutes field. A pattern that already has seconds, or has no
    // minutes, is returned as it is.
    void mediumTimeAddsSeconds_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        QTest::newRow("24-hour") << "H:mm"
                                 << "H:mm:ss";
        QTest::newRow("12-hour") << "h:mm AP"
                                 << "h:mm:ss AP";
        QTest::newRow("seconds already") << "HH:mm:ss"
                                         << "HH:mm:ss";
        // The "m" inside quotes is literal text, so the seconds follow the real "mm" field
        // instead.
        QTest::newRow("quoted m is text") << "'um' H.mm"
                                          << "'um' H.mm:ss";
        QTest::newRow("no minutes") << "H 'Uhr'"
                                    << "H 'Uhr'";
    }
    void mediumTimeAddsSeconds()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(withSeconds(pattern), expected);
    }

    void mediumTimeOfRealLocales()
    {
        // The Japanese locale's short time gains seconds exactly. For US English only the start is
        // checked, since an AM/PM suffix follows.
        QCOMPARE(mediumTimeFormat(QLocale(QLocale::Japanese, QLocale::Japan)), QStringLiteral("H:mm:ss"));
        QVERIFY(mediumTimeFormat(QLocale(QLocale::English, QLocale::UnitedStates))
                    .startsWith(QStringLiteral("h:mm:ss")));
    }

    // Both the ISO form and SQLite's "yyyy-MM-dd HH:mm:ss" form are read as UTC unless an offset
    // is given, then shown as H:mm:ss local time. Text that parses as neither form comes back
    // unchanged.
    void times_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ISO in UTC") << "2026-03-01T10:00:05Z"
                                    << "19:00:05";
        QTest::newRow("ISO with an offset") << "2026-03-01T10:00:05+09:00"
                                            << "10:00:05";
        // 10:00:05 at -02:30 is 12:30:05 UTC, which is 21:30:05 in Tokyo.
        QTest::newRow("ISO negative offset") << "2026-03-01T10:00:05-02:30"
                                             << "21:30:05";
        QTest::newRow("ISO with fractions") << "2026-03-01T10:00:05.120Z"
                                            << "19:00:05";
        // The force kill's end time: SQLite's clock, UTC, shown like the runner's times.
        QTest::newRow("SQLite form") << "2026-03-01 10:00:05"
                                     << "19:00:05";
        // 23:59:59 UTC is 08:59:59 the next day here, and H prints the hour without a leading
        // zero.
        QTest::newRow("SQLite form past midnight here") << "2026-03-01 23:59:59"
                                                        << "8:59:59";
        QTest::newRow("impossible date") << "2026-13-45 10:00:05"
                                         << "2026-13-45 10:00:05";
        QTest::newRow("words") << "yesterday"
                               << "yesterday";
        QTest::newRow("empty") << ""
                               << "";
    }
    // Whatever the user's locale, both stored forms come out in one style.
    void times()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The same expected text must come out under three default locales, which shows the output
        // style does not follow the locale.
        for (const char *locale : {"en_US", "ja_JP", "de_DE"}) {
            QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
            QCOMPARE(formatTime(text), expected);
        }
        // Puts the default locale back to C so that later tests see a neutral locale.
        QLocale::setDefault(QLocale::c());
    }

    // The status comes first: running and the failure states give fixed texts whatever the role.
    // Completed runs then go by an exact, case-sensitive role match, and for "reaction" by whether
    // an emoji was found.
    void summaries_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("expected");
        // The status travels through the table as an int and is cast back to ProcessStatus in
        // summaries().
        const int running = int(ProcessStatus::running), completed = int(ProcessStatus::completed);
        QTest::newRow("running") << running << "reaction"
                                 << ""
                                 << "Aki is processing...";
        QTest::newRow("autonomous") << completed << "autonomous"
                                    << ""
                                    << "Aki spoke autonomously";
        QTest::newRow("routing") << completed << "facilitator_internal"
                                 << ""
                                 << "Aki made a routing decision";
        QTest::newRow("reaction") << completed << "reaction"
                                  << "{\"reaction\": \"👍\", \"speak\": false}"
                                  << "Aki reacted 👍";
        QTest::newRow("reaction without spaces") << completed << "reaction"
                                                 << "x{\"reaction\":\"🎉\"}"
                                                 << "Aki reacted 🎉";
        // The output here is a JSON string holding escaped JSON, and the emoji is still found.
        QTest::newRow("escaped JSON") << completed << "reaction"
                                      << "\"{\\\"reaction\\\": \\\"🤔\\\"}\""
                                      << "Aki reacted 🤔";
        QTest::newRow("quoted null") << completed << "reaction"
                                     << "{\"reaction\": \"null\"}"
                                     << "Aki skipped reaction";
        // A null reaction, quoted or bare, counts the same as no reaction key at all.
        QTest::newRow("bare null") << completed << "reaction"
                                   << "{\"reaction\": null}"
                                   << "Aki skipped reaction";
        QTest::newRow("no key") << completed << "reaction"
                                << "{\"speak\": true}"
                                << "Aki skipped reaction";
        QTest::newRow("empty output") << completed << "reaction"
                                      << ""
                                      << "Aki skipped reaction";
        // "Reaction" in capitals does not match the reaction role, so the run falls through to the
        // generic "responded".
        QTest::newRow("role in capitals") << completed << "Reaction"
                                          << "{\"reaction\": \"👍\"}"
                                          << "Aki responded";
        QTest::newRow("empty role") << completed << ""
                                    << ""
                                    << "Aki responded";
        QTest::newRow("failed") << int(ProcessStatus::failed) << "agent"
                                << ""
                                << "Aki encountered an error";
        QTest::newRow("cancelled") << int(ProcessStatus::cancelled) << "agent"
                                   << ""
                                   << "Aki was cancelled";
    }
    void summaries()
    {
        QFETCH(int, status);
        QFETCH(QString, role);
        QFETCH(QString, output);
        QFETCH(QString, expected);
        QCOMPARE(
            summaryText(QStringLiteral("Aki"), ProcessStatus(status), role, extractReactionEmoji(output)),
            expected);
    }

    // firstCapture gives nullopt when the pattern is invalid, when it has no capture group, or
    // when the first group is empty.
    void firstCaptureRules()
    {
        QCOMPARE(firstCapture(QStringLiteral("(a"), QStringLiteral("a")), std::nullopt); // does not compile
        QCOMPARE(firstCapture(QStringLiteral("a"), QStringLiteral("a")), std::nullopt); // no group
        QCOMPARE(firstCapture(QStringLiteral("x(a*)"), QStringLiteral("xb")), std::nullopt); // empty
        // The first match captures "null", which also yields nullopt; the later "nope" match is
        // not tried.
        QCOMPARE(firstCapture(QStringLiteral("(n\\w+)"), QStringLiteral("null nope")), std::nullopt);
        // Only the first match counts, so "1" is returned and "2" is never reached.
        QCOMPARE(firstCapture(QStringLiteral("(\\d)"), QStringLiteral("a1b2")),
            std::optional(QStringLiteral("1")));
        // Without any output there is no emoji.
        QCOMPARE(extractReactionEmoji(std::nullopt), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestProcessLogFormat)
#include "tst_ProcessLogFormat.moc"
