/*
 * Runs single CLI turns through RunnerHarness against a scripted FakeLauncher, then checks
 * everything the turn leaves behind. The table test feeds each tool an exit code, standard output
 * and standard error. It then compares the thrown error text, the saved and stored messages with
 * their metadata, the one process log, the tool session left afterward, the agent's status and
 * whether the connector was released. Two helpers build claude result envelopes and codex event
 * streams for the rows. Separate tests check that a stopped run stores nothing and that an
 * oversized reply is cut.
 */
#include "connectors/CliFixtures.h"
#include "runner/AgentRunnerError.h"
#include "runner/RunnerHarness.h"
#include "storage/MessageRepository.h"

#include <QDir>
#include <QFile>
#include <QTest>

Q_DECLARE_METATYPE(ProcessStatus)

namespace {

// Builds a one-line claude result envelope. The multi-argument arg() replaces %1, %2 and %3 in one
// pass, so a percent sign inside the result is not substituted again. The text is inserted without
// JSON escaping, so callers pass text that is already escaped, as the memories row does with its
// backslash-quotes.
QString claudeJson(const QString &result, const QString &session, bool isError = false)
{
    return QString::fromUtf8(R"({"type":"result","is_error":%1,"result":"%2","session_id":"%3"})")
        .arg(isError ? QStringLiteral("true") : QStringLiteral("false"), result, session);
}

// Emits a thread.started line carrying the thread id, then one item.completed agent_message per
// reply, then turn.completed. With an empty list only the start and completion lines remain, which
// is how rows build a stream that has no reply.
QString codexEvents(const QStringList &replies, const QString &thread = QStringLiteral("t-1"))
{
    QStringList lines {QString::fromUtf8(R"({"type":"thread.started","thread_id":"%1"})").arg(thread)};
    for (const QString &reply : replies)
        lines << QString::fromUtf8(
            R"({"type":"item.completed","item":{"id":"i","type":"agent_message","text":"%1"}})")
                     .arg(reply);
    lines << QString::fromUtf8(R"({"type":"turn.completed"})");
    // The trailing newline lets a caller append more event lines directly, as the failed-turn row
    // does with turn.failed.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace

class TestCLITurn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replyHandling_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // When true, session S1 starts with tool session "old" for agent A1, which shows whether
        // the turn keeps or clears a resumed session.
        QTest::addColumn<bool>("resumed");
        QTest::addColumn<bool>("intermediate");
        QTest::addColumn<QStringList>("replies"); // saved contents
        QTest::addColumn<QString>("error"); // empty: the turn succeeds
        QTest::addColumn<ProcessStatus>("logStatus");
        QTest::addColumn<QString>("toolSession"); // after the turn; empty: none

        // The fixed text saved as the reply when a successful run yields no reply text. Empty
        // output, white space, an empty claude result and a codex stream without agent messages
        // all expect it.
        const QString file = QStringLiteral("（ファイル操作を実行しました）");
        QTest::newRow("claude reply saves its session")
            << "claude" << 0 << claudeJson("Hello", "s-new") << "" << false << false << QStringList {"Hello"}
            << "" << ProcessStatus::completed << "s-new";
        // An is_error envelope becomes the turn's error, prefixed with the agent's name. Because
        // the row is resumed and fails, the expected tool session is empty: the failure clears
        // "old".
        QTest::newRow("claude reports an error in its JSON")
            << "claude" << 1 << claudeJson(QStringLiteral("Not logged in · Please run /login"), "s-x", true)
            << "" << true << false << QStringList {}
            << QStringLiteral("Ann: Not logged in · Please run /login") << ProcessStatus::failed << "";
        // Exit 0 is not enough on its own. A 401 on standard error fails the turn, and the message
        // uses the trimmed line, while the stderr preview keeps the raw text with its blanks and
        // newline.
        QTest::newRow("exit 0 with 401 on stderr fails")
            << "claude" << 0 << claudeJson("Hi", "s-2") << "  HTTP 401 UNAUTHORIZED  \n"
            << false << false << QStringList {} << "Ann: HTTP 401 UNAUTHORIZED" << ProcessStatus::failed
            << "";
        // A sign-in phrase on gemini's stdout fails the run in any letter case. The message falls
        // back to the exit code.
        QTest::newRow("gemini with not logged in on stdout fails")
            << "gemini" << 0 << "Not Logged In"
            << "" << false << false << QStringList {} << "Ann: exit code 0" << ProcessStatus::failed << "";
        // The same phrase from codex is saved as an ordinary reply, because only some tools'
        // stdout is scanned.
        QTest::newRow("codex stdout is not searched for sign-in phrases")
            << "codex" << 0 << "Not logged in, but fine"
            << "" << false << false << QStringList {"Not logged in, but fine"} << ""
            << ProcessStatus::completed << "";
        // An agent message outweighs exit 1 and the stderr warning: the turn completes and thread
        // t-9 becomes the tool session.
        QTest::newRow("codex exit 1 with a reply is recovered")
            << "codex" << 1 << codexEvents({"Done"}, "t-9") << "warning" << false << false
            << QStringList {"Done"} << "" << ProcessStatus::completed << "t-9";
        // The turn.failed message becomes the error. The resumed session is cleared because the
        // turn failed.
        QTest::newRow("codex events without a reply and a failed turn")
            << "codex" << 1
            << codexEvents({})
                + R"({"type":"turn.failed","error":{"message":"quota exceeded"}})"
                  "\n"
            << "" << true << false << QStringList {} << "Ann: quota exceeded" << ProcessStatus::failed << "";
        // Exit 0 without an agent message saves the fixed text, and the started thread t-1 is
        // still kept as the session.
        QTest::newRow("codex events without a reply, exit 0")
            << "codex" << 0 << codexEvents({}) << "" << false << false << QStringList {file} << ""
            << ProcessStatus::completed << "t-1";
        // With no standard error, the error is built from stdout lines that look like errors,
        // matched without regard to case. Four lines match here ("start" does not), and only the
        // last three are kept in order, so "ERROR one" is dropped.
        QTest::newRow("last three matching stdout lines")
            << "gemini" << 2 << "start\nERROR one\nerror: two\nUnauthorized three\nERROR four"
            << "" << false << false << QStringList {} << "Ann: error: two\nUnauthorized three\nERROR four"
            << ProcessStatus::failed << "";
        // gemini prints warnings first and its error last, as a JSON object: the object names
        // the failure (the whole of standard error stays in the process log).
        QTest::newRow("gemini's error object after its warnings")
            << "gemini" << 1 << "" << fixtureText(QStringLiteral("cli/gemini-401-stderr.txt")) << false << false
            << QStringList {}
            << QStringLiteral("Ann: [API Error: Request had invalid authentication credentials. Expected OAuth 2 "
                              "access token, login cookie or other valid authentication credential.] (code 401)")
            << ProcessStatus::failed << "";
        // When no stdout line matches, the message falls back to the exit code.
        QTest::newRow("no detail at all")
            << "gemini" << 3 << "plain"
            << "" << false << false << QStringList {} << "Ann: exit code 3" << ProcessStatus::failed << "";
        QTest::newRow("empty output")
            << "claude" << 0 << ""
            << "" << false << false << QStringList {file} << "" << ProcessStatus::completed << "";
        QTest::newRow("white space only")
            << "gemini" << 0 << " \n\t"
            << "" << false << false << QStringList {file} << "" << ProcessStatus::completed << "";
        // An empty result still carries a session id, and s-e is kept.
        QTest::newRow("claude envelope with an empty result")
            << "claude" << 0 << claudeJson("", "s-e") << "" << false << false << QStringList {file} << ""
            << ProcessStatus::completed << "s-e";
        // A gemini response field that is empty counts as unreadable. The error appends the raw
        // output after a newline, and the resumed session is cleared.
        QTest::newRow("unreadable reply clears a resumed session")
            << "gemini" << 0 << R"({"response":""})"
            << "" << true << false << QStringList {}
            << QStringLiteral("Ann: "
                              "レスポンスの解析に失敗しました（プロセスモニターで生データを確認できます）\n{"
                              "\"response\":\"\"}")
            << ProcessStatus::failed << "";
        // A reply that holds only a memories block is saved as a different fixed text rather than
        // the block itself. The quotes are backslash-escaped because claudeJson inserts the text
        // raw into the JSON.
        QTest::newRow("only a memories block")
            << "claude" << 0
            << claudeJson(QStringLiteral("<memories>[{\\\"category\\\":\\\"preference\\\",\\\"content\\\":"
                                         "\\\"Likes tea\\\",\\\"about\\\":\\\"User\\\"}]</memories>"),
                   "s-m")
            << "" << false << false << QStringList {QStringLiteral("（メモリー抽出のみを実行しました）")}
            << "" << ProcessStatus::completed << "s-m";
        // With intermediate messages on, each codex agent message becomes its own saved message,
        // in order.
        QTest::newRow("codex intermediate messages")
            << "codex" << 0 << codexEvents({"one", "two", "three"}) << "" << false << true
            << QStringList {"one", "two", "three"} << "" << ProcessStatus::completed << "t-1";
    }
    void replyHandling()
    {
        QFETCH(QString, tool);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(bool, resumed);
        QFETCH(bool, intermediate);
        QFETCH(QStringList, replies);
        QFETCH(QString, error);
        QFETCH(ProcessStatus, logStatus);
        QFETCH(QString, toolSession);

        // The harness provides session S1 and agent A1, the names that the settings and status
        // checks below use.
        RunnerHarness h;
        if (resumed)
            h.storage.manager().sessions().setCliSessionId(
                QStringLiteral("S1"), QStringLiteral("A1"), QStringLiteral("old"));
        // Exactly one result is scripted, and the turn consumes it.
        h.fakeLauncher.pushResult(exitCode, out, err);
        Agent agent = h.agent(tool);
        agent.showIntermediateMessages = intermediate;

        QList<Message> saved;
        QString failure;
        // A failed turn throws Error. A turn that does not throw leaves failure empty, which rows
        // express with an empty error column.
        try {
            saved = h.turn(agent, QStringLiteral("hello"));
        } catch (const Error &e) {
            failure = e.description();
        }
        QCOMPARE(failure, error);
        QStringList contents;
        for (const Message &message : saved)
            contents.append(message.content);
        QCOMPARE(contents, replies);
        // The stored count must equal the expected replies, so a failed turn stores nothing at
        // all.
        QCOMPARE(h.storage.manager().messages().fetchMessages(QStringLiteral("S1")).size(), replies.size());
        for (qsizetype i = 0; i < saved.size(); ++i) {
            // Only the last saved message carries the execution time. Every saved message carries
            // a token estimate.
            QCOMPARE(saved.at(i).metadata.executionTimeMs.has_value(), i == saved.size() - 1);
            QVERIFY(saved.at(i).metadata.tokenEstimate.has_value());
        }

        const QList<ProcessLog> logs = h.logs();
        // A turn writes exactly one process log, even when it saves several messages.
        QCOMPARE(logs.size(), 1);
        QCOMPARE(logs.first().status, logStatus);
        QCOMPARE(logs.first().exitCode, std::optional<qint64>(exitCode));
        QVERIFY(logs.first().endTime.has_value());
        // The log links to the last saved message, or to nothing when nothing was saved.
        QCOMPARE(logs.first().messageId, saved.isEmpty() ? std::nullopt : std::optional(saved.last().id));
        // A row with no expected session that is resumed and succeeds expects "old" to survive.
        // Every other row expects its column, so a failed resumed turn leaves no session.
        QCOMPARE(h.toolSession().value_or(QString()),
            toolSession.isEmpty() && resumed && error.isEmpty() ? QStringLiteral("old") : toolSession);
        // The stderr preview is the raw standard error. A missing preview reads as empty here.
        QCOMPARE(logs.first().stderrPreview.value_or(QString()), err);
        // Whether the turn succeeds or fails, the agent returns to idle and the tool's connector
        // is released.
        QCOMPARE(h.runner->status(QStringLiteral("A1")), AgentStatus::idle);
        QVERIFY(h.connectorFree(tool));
    }

    // A run the process manager stopped is never a reply, whatever its exit code and output.
    void stoppedRunStoresNothing_data()
    {
        // Each row pairs a stopped run with an exit code and output that would otherwise count as
        // a reply.
        QTest::addColumn<QString>("tool");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::newRow("gemini exits 0 with nothing") << "gemini" << 0 << "";
        QTest::newRow("codex printed a reply first") << "codex" << 1 << codexEvents({"half a thought"}, "t-2");
        QTest::newRow("claude ended by the signal") << "claude" << int(15) << claudeJson("Hi", "s-2");
    }
    // The result is marked stopped, and every row's output or exit code alone would pass as a
    // reply.
    void stoppedRunStoresNothing()
    {
        QFETCH(QString, tool);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        RunnerHarness h;
        h.storage.manager().sessions().setCliSessionId(
            QStringLiteral("S1"), QStringLiteral("A1"), QStringLiteral("old"));
        ProcessResult stopped;
        stopped.exitCode = exitCode;
        stopped.standardOutput = out;
        stopped.stopped = true;
        h.fakeLauncher.push(stopped);

        // failingTurn returns the thrown error's description.
        QCOMPARE(h.failingTurn(h.agent(tool), QStringLiteral("hello")), QStringLiteral("CLI process was stopped"));
        QVERIFY(h.storage.manager().messages().fetchMessages(QStringLiteral("S1")).isEmpty());
        const ProcessLog log = h.logs().first();
        // A stopped run is logged as cancelled rather than failed, and its exit code is still
        // recorded.
        QCOMPARE(log.status, ProcessStatus::cancelled);
        QCOMPARE(log.exitCode, std::optional<qint64>(exitCode));
        QVERIFY(log.endTime.has_value());
        QCOMPARE(log.messageId, std::nullopt);
        // Being stopped says nothing against the tool's session: the next turn resumes it.
        QCOMPARE(h.toolSession(), std::optional<QString>(QStringLiteral("old")));
        QCOMPARE(h.runner->status(QStringLiteral("A1")), AgentStatus::idle);
        QVERIFY(h.connectorFree(tool));
    }

    // A reply of more than a million characters is cut and says so; the process log keeps the
    // start of the output.
    void longReplyIsBounded()
    {
        // A default ProcessResult carrying only the 1,200,000-character output is scripted for
        // gemini.
        RunnerHarness h;
        ProcessResult flood;
        flood.standardOutput = QString(1200000, QLatin1Char('a'));
        h.fakeLauncher.push(flood);
        const QList<Message> saved = h.turn(h.agent(QStringLiteral("gemini")), QStringLiteral("hello"));
        QCOMPARE(saved.size(), 1);
        // The saved reply is the first 1,000,000 characters followed by the truncation marker, so
        // 200,000 characters are dropped.
        QCOMPARE(saved.first().content,
            QString(1000000, QLatin1Char('a')) + QStringLiteral("…[output truncated]"));
        // The stored copy has the same length as the returned one, so the cut happens before
        // saving.
        QCOMPARE(h.storage.manager().messages().fetchMessages(QStringLiteral("S1")).first().content.size(),
            saved.first().content.size());
        // The log's stdout preview holds only the first 100,000 characters.
        QCOMPARE(h.logs().first().stdoutPreview, std::optional(QString(100000, QLatin1Char('a'))));
    }
};

QTEST_GUILESS_MAIN(TestCLITurn)
#include "tst_CLITurn.moc"
