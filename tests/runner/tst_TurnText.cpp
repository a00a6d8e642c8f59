/*
 * Data-driven Qt tests pin down the text helpers used around an agent turn. They cover history
 * lines built from stored messages, the per-session additional-directory setting, SHA-256
 * fingerprints and hex digests, timestamps from an injected clock, blank checks and the
 * descriptions of runner errors. Each _data slot fills a table of rows, and its matching slot
 * fetches one row per run, so every row is a separate case. initTestCase fixes the process time
 * zone first, because the expected history lines hold local clock times.
 */
#include "runner/AgentRunnerError.h"
#include "runner/TurnText.h"
#include "storage/SessionSettingsRepository.h"
#include "storage/SettingsRepository.h"
#include "support/StorageFixture.h"
#include "support/TestTime.h"

#include <QCryptographicHash>
#include <QTest>

#include <ctime>

using Entries = QList<AdditionalDirectoryEntry>;
// Both types are used as QTest columns and read back with QFETCH, which needs them registered as
// metatypes.
Q_DECLARE_METATYPE(Entries)
Q_DECLARE_METATYPE(MessageRole)

class TestTurnText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // History times are local: pin the zone (UTC+9, no daylight saving).
        qputenv("TZ", "Asia/Tokyo");
        // tzset makes the C library re-read TZ after it was changed at run time. With the zone
        // fixed at UTC+9, a stored 05:06 UTC renders as 14:06 in the expected lines.
        tzset();
    }

    void historyLine_data()
    {
        QTest::addColumn<MessageRole>("role");
        QTest::addColumn<QString>("agentId"); // empty: none
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("line");

        // One UTC instant shared by most rows. It shows as month/day without leading zeros, then
        // hours and minutes with the seconds dropped.
        const QString iso = QStringLiteral("2026-03-04T05:06:07Z");
        QTest::newRow("user with a name, ISO time in local time") << MessageRole(MessageRole::User) << ""
                                                                  << "hello" << iso << "Mika"
                                                                  << "[3/4 14:06] [Mika] said: hello";
        // A zoneless time in the space-separated SQLite form is read as UTC: 15:00 on a year's
        // last day plus nine hours lands at 00:00 on 1/1. The surrounding spaces and newline of
        // the content are trimmed.
        QTest::newRow("user without a name is User; SQLite time form") << MessageRole(MessageRole::User) << ""
                                                                       << " hi \n"
                                                                       << "2026-12-31 15:00:00"
                                                                       << ""
                                                                       << "[1/1 00:00] [User] said: hi";
        QTest::newRow("member agent by name") << MessageRole(MessageRole::Agent) << "A1"
                                              << "ok" << iso << ""
                                              << "[3/4 14:06] [Ann] said: ok";
        // An agent id with no entry in the name map is printed as the id itself.
        QTest::newRow("agent that left is its id") << MessageRole(MessageRole::Autonomous) << "GONE"
                                                   << "ok" << iso << ""
                                                   << "[3/4 14:06] [GONE] said: ok";
        QTest::newRow("agent message without id") << MessageRole(MessageRole::Agent) << ""
                                                  << "ok" << iso << ""
                                                  << "[3/4 14:06] [Agent] said: ok";
        QTest::newRow("system") << MessageRole(MessageRole::System) << ""
                                << "note" << iso << ""
                                << "[3/4 14:06] [System] said: note";
        // Reactions are labelled Facilitator even when a known agent id is set.
        QTest::newRow("reaction as Facilitator") << MessageRole(MessageRole::Reaction) << "A1"
                                                 << "x" << iso << ""
                                                 << "[3/4 14:06] [Facilitator] said: x";
        // When the time cannot be parsed, the whole bracketed time prefix is dropped, not replaced
        // by a placeholder.
        QTest::newRow("unreadable time is left out") << MessageRole(MessageRole::User) << ""
                                                     << "x"
                                                     << "yesterday"
                                                     << ""
                                                     << "[User] said: x";
        // A memories block is stripped only when it starts its own line, and leading spaces before
        // it are allowed. The rows below show that text before it on the same line, or a missing
        // closing tag, keeps it verbatim.
        QTest::newRow("memories block on its own lines is cut")
            << MessageRole(MessageRole::Agent) << "A1"
            << "Answer.\n<memories>\n[{\"category\":\"emotion\"}]\n</memories>" << iso << ""
            << "[3/4 14:06] [Ann] said: Answer.";
        QTest::newRow("block after text on the same line stays")
            << MessageRole(MessageRole::Agent) << "A1"
            << "Answer <memories>[]</memories>" << iso << ""
            << "[3/4 14:06] [Ann] said: Answer <memories>[]</memories>";
        // Both blocks go, and what remains is trimmed down to Mid.
        QTest::newRow("two blocks are both cut")
            << MessageRole(MessageRole::Agent) << "A1"
            << "<memories>[]</memories>\nMid\n  <memories>[1]</memories>" << iso << ""
            << "[3/4 14:06] [Ann] said: Mid";
        QTest::newRow("unclosed block stays") << MessageRole(MessageRole::Agent) << "A1"
                                              << "Text\n<memories>[" << iso << ""
                                              << "[3/4 14:06] [Ann] said: Text\n<memories>[";
    }
    void historyLine()
    {
        QFETCH(MessageRole, role);
        QFETCH(QString, agentId);
        QFETCH(QString, content);
        QFETCH(QString, createdAt);
        QFETCH(QString, userName);
        QFETCH(QString, line);
        Message message;
        message.role = role;
        // An empty column value leaves agentId unset, the no-agent case that the without-id row
        // expects to show as Agent.
        if (!agentId.isEmpty())
            message.agentId = agentId;
        message.content = content;
        message.createdAt = createdAt;
        // Only A1 is in the name map, so GONE exercises the unknown-id path.
        QCOMPARE(
            TurnText::formatHistoryLine(message, userName, {{QStringLiteral("A1"), QStringLiteral("Ann")}}),
            line);
    }

    // The rows cover the current object form, the older plain-path array, empty and non-JSON
    // values, and a global value with no session override.
    void additionalDirectories_data()
    {
        QTest::addColumn<QString>("sessionValue"); // "-": no override
        QTest::addColumn<QString>("globalValue"); // "-": none
        QTest::addColumn<Entries>("entries");

        QTest::newRow("current form") << R"([{"path":"/a","label":"A","readOnly":false}])"
                                      << "-" << Entries {{"/a", "A", false}};
        // Plain path strings read as entries with an empty label and readOnly set to true.
        QTest::newRow("older form of two paths") << R"(["/a","/b"])"
                                                 << "-" << Entries {{"/a", "", true}, {"/b", "", true}};
        QTest::newRow("empty array") << "[]"
                                     << "-" << Entries {};
        // A value that is not JSON yields an empty list rather than an error.
        QTest::newRow("not JSON") << "/a"
                                  << "-" << Entries {};
        // A global setting without a session override still yields nothing, so the loader does not
        // fall back to it.
        QTest::newRow("global value alone is not read") << "-"
                                                        << R"(["/a"])" << Entries {};
    }
    void additionalDirectories()
    {
        QFETCH(QString, sessionValue);
        QFETCH(QString, globalValue);
        QFETCH(Entries, entries);
        StorageFixture storage;
        storage.addSession(QStringLiteral("S1"));
        const QString key = QStringLiteral("cli.additionalDirectories");
        // The "-" marker means the setting is not written at all, which differs from writing an
        // empty string.
        if (sessionValue != QLatin1String("-"))
            storage.manager().sessionSettings().set(QStringLiteral("S1"), key, sessionValue);
        if (globalValue != QLatin1String("-"))
            storage.manager().settings().set(key, globalValue);
        QCOMPARE(
            TurnText::loadAdditionalDirectories(storage.manager().sessionSettings(), QStringLiteral("S1")),
            entries);
    }

    void fingerprintIsLowerCaseSha256()
    {
        const QString text = QStringLiteral("プロンプト");
        // The expected value is computed separately over the UTF-8 bytes, so fingerprint must hash
        // UTF-8 and hex-encode in lower case.
        const QString expected = QString::fromLatin1(
            QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
        QCOMPARE(TurnText::fingerprint(text), expected);
        // hexDigest gives one two-character lower-case string per byte, keeping leading zeros:
        // 0x00, 0x0f and 0xa0 become 00, 0f and a0. The explicit length 3 keeps the leading zero
        // byte from ending the literal.
        QCOMPARE(TurnText::hexDigest(QByteArray("\x00\x0f\xa0", 3)), (QStringList {"00", "0f", "a0"}));
    }

    void timestampAndBlank()
    {
        // The manual clock freezes time, so the result is exact: UTC with a Z suffix and whole
        // seconds, no milliseconds.
        ManualClock clock(QDateTime(QDate(2025, 1, 31), QTime(9, 15), QTimeZone::utc()));
        QCOMPARE(TurnText::currentTimestamp(clock), QStringLiteral("2025-01-31T09:15:00Z"));
        // An empty list counts as blank, and so do null strings and strings of whitespace,
        // including the ideographic space U+3000.
        QVERIFY(TurnText::allBlank({}));
        QVERIFY(TurnText::allBlank({QString(), QStringLiteral(" \n\u3000")}));
        QVERIFY(!TurnText::allBlank({QString(), QStringLiteral("a")}));
    }

    void errorTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Each row builds an error through its factory and fixes the exact description() text,
        // including the millisecond count and, for parse errors, the raw output after a newline.
        QTest::newRow("connector") << AgentRunnerError::connectorNotFound("x").description()
                                   << "Connector not found: x";
        QTest::newRow("timeout") << AgentRunnerError::timeout(180000).description()
                                 << "CLI process timed out after 180000ms";
        QTest::newRow("cli") << AgentRunnerError::cliFailed("Ann", "boom").description() << "Ann: boom";
        QTest::newRow("parse")
            << AgentRunnerError::parseError("Ann", "raw").description()
            << QStringLiteral(
                   "Ann: レスポンスの解析に失敗しました（プロセスモニターで生データを確認できます）\nraw");
        QTest::newRow("mutex") << AgentRunnerError::mutexTimeout("codex").description()
                               << "Connector mutex timeout for codex";
        QTest::newRow("unsupported")
            << AgentRunnerError::unsupportedConnector("apple-intelligence").description()
            << "Connector apple-intelligence is not available on this system";
        QTest::newRow("no output") << AgentRunnerError::noOutput().description()
                                   << "No output from CLI process";
    }
    // The error texts are already produced while the rows are built, so this slot only compares.
    void errorTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }
};

// QTEST_GUILESS_MAIN supplies main with a QCoreApplication. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestTurnText)
#include "tst_TurnText.moc"
