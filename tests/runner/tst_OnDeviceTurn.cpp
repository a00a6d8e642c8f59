/*
 * Runs turns through the on-device "apple-intelligence" connector, with RunnerHarness standing in
 * a scripted model. Each script entry is either a reply or an exception that the model returns,
 * one per call in order, while h.model.calls records every prompt it received. The tests cover a
 * model that is not available, a single retry after a context overflow, and errors that end the
 * turn. In every case the agent must end idle.
 */
#include "runner/RunnerHarness.h"
#include "storage/MessageRepository.h"

#include <QTemporaryDir>
#include <QTest>

class TestOnDeviceTurn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unavailableModelFailsWithTheLinuxText()
    {
        RunnerHarness h;
        h.model.available = false;
        QList<AgentStatus> seen;
        // Collects each status the runner emits for the turn, in order.
        QObject::connect(h.runner.get(), &AgentRunner::agentStatusChanged,
            [&](const QString &, AgentStatus status) { seen.append(status); });
        QCOMPARE(h.failingTurn(h.agent(QStringLiteral("apple-intelligence")), QStringLiteral("hi")),
            QStringLiteral("Connector apple-intelligence is not available on this system"));
        // A turn that fails before reaching the model still passes through thinking and returns to
        // idle.
        QCOMPARE(seen, (QList<AgentStatus> {AgentStatus::thinking, AgentStatus::idle}));
        // No prompt reaches the model when it is marked unavailable.
        QVERIFY(h.model.calls.isEmpty());
    }

    // A context overflow is retried once with the bare prompt (no history, no attachments).
    void contextOverflowRetriesWithTheBarePrompt()
    {
        RunnerHarness h;
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("a.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("attached text");
        file.close();
        h.storage.addMessage("M1", QStringLiteral("S1"), MessageRole::User, QStringLiteral("before"));
        // The first call throws an overflow and the second call returns the answer, so exactly two
        // calls are scripted.
        h.model.script.push_back(
            std::make_exception_ptr(ScriptedError(QStringLiteral("Context window exceeded"))));
        h.model.script.push_back(QStringLiteral("answer <memories>[]</memories>"));
        const QList<Message> saved = h.turn(h.agent(QStringLiteral("apple-intelligence")),
            QStringLiteral("question"), MessageRole::Agent, QStringLiteral("Mika"), {file.fileName()});
        QCOMPARE(h.model.calls.size(), 2);
        // The first attempt carries the attachment's name and text, and also the earlier history
        // message.
        QVERIFY(h.model.calls.at(0).prompt.contains(QStringLiteral("--- a.txt ---\nattached text")));
        QVERIFY(h.model.calls.at(0).prompt.contains(QStringLiteral("said: before")));
        // The retry sends only the user's text.
        QCOMPARE(h.model.calls.at(1).prompt, QStringLiteral("question"));
        // The instructions must open with the agent's name, Ann, in the persona line.
        QVERIFY(h.model.calls.at(0).instructions->startsWith(QStringLiteral("あなたは「Ann」です。")));
        // The stored reply keeps the model's raw text, memories tag included.
        QCOMPARE(saved.first().content, QStringLiteral("answer <memories>[]</memories>"));
        QVERIFY(h.logs().isEmpty());
        QCOMPARE(h.runner->status(QStringLiteral("A1")), AgentStatus::idle);
    }

    void otherErrorsAndFailedRetries_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second"); // empty: no retry expected
        QTest::addColumn<QString>("error");
        QTest::newRow("no overflow: no retry") << "model busy"
                                               << ""
                                               << "model busy";
        // "context too long" is treated as an overflow like "Context window exceeded", so a second
        // call happens. The row expects the error from that second call to be the one reported.
        QTest::newRow("retry fails: its error wins") << "context too long"
                                                     << "still failing"
                                                     << "still failing";
    }
    void otherErrorsAndFailedRetries()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, error);
        RunnerHarness h;
        h.model.script.push_back(std::make_exception_ptr(ScriptedError(first)));
        // A second scripted error is pushed only when a retry is expected, and the call count
        // below checks the retry really happened.
        if (!second.isEmpty())
            h.model.script.push_back(std::make_exception_ptr(ScriptedError(second)));
        QCOMPARE(h.failingTurn(h.agent(QStringLiteral("apple-intelligence")), QStringLiteral("q")), error);
        QCOMPARE(h.model.calls.size(), second.isEmpty() ? 1 : 2);
        QCOMPARE(h.runner->status(QStringLiteral("A1")), AgentStatus::idle);
        // A failed turn leaves the session with no stored messages.
        QVERIFY(h.storage.manager().messages().fetchMessages(QStringLiteral("S1")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestOnDeviceTurn)
#include "tst_OnDeviceTurn.moc"
