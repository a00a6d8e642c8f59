/*
 * Tests the connector detection runner with two kinds of fake probe. InstantProbe answers or
 * throws at once, while the fixture's probe holds each call until the test answers it by id.
 * runner() assembles a runner from the fixture's storage, clock and a probe, and found() and
 * offered() reduce a finished run to the ids found and the connectors offered. One test covers how
 * probe failures, an unreadable table and a kept on-device model end a run. The other covers a
 * runner taking over another runner's run in progress.
 */
#include "support/FakeOnDeviceModel.h"
#include "support/LogCapture.h"
#include "ui/AgentWizardFixture.h"
#include "ui/connectors/ConnectorDetectionRunner.h"

#include <QSignalSpy>
#include <QTest>

using Kind = DetectionStatus::Kind;

Q_LOGGING_CATEGORY(lcRunnerTest, "colloquin.RunnerTest")

namespace {

// Answers every probe at once: each tool found and each server with one model, or every probe
// failing.
class InstantProbe final : public ConnectorProbe
{
public:
    // With fails set, both probe methods throw instead of answering, so every tool and every
    // server goes through the runner's failure handling.
    explicit InstantProbe(bool fails)
        : m_fails(fails)
    {
    }
    QCoro::Task<std::optional<Connector>> detect(ConnectorTemplate tool) override
    {
        if (m_fails)
            throw FakeIntroductionError(QStringLiteral("probe broke"));
        co_return AgentWizardFixture::tool(tool.command);
    }
    QCoro::Task<std::optional<qint64>> probeLocalServer(CLIDetector::LocalAPIServer) override
    {
        if (m_fails)
            throw FakeIntroductionError(QStringLiteral("probe broke"));
        co_return 1;
    }
    QList<CLIDetector::LocalAPIServer> localServers() const override
    {
        return CLIDetector::localServers(1, 2);
    }

private:
    bool m_fails;
};

// The probe is shared, so one fake can serve two runners. onDevice is only borrowed, so the caller
// must keep it alive until the runner is gone; outcomes does this by declaring it before the
// runner.
std::unique_ptr<ConnectorDetectionRunner> runner(
    AgentWizardFixture &f, std::shared_ptr<ConnectorProbe> probe, const OnDeviceModel *onDevice = nullptr)
{
    ConnectorDetectionRunner::Services services;
    services.storage = &f.storage.manager();
    services.probe = std::move(probe);
    services.clock = f.clock;
    services.onDeviceModel = onDevice;
    return std::make_unique<ConnectorDetectionRunner>(
        services, ConnectorDetectionRunner::Options(), lcRunnerTest());
}

// The ids of the found rows, in order, when every row has its result; "unsettled" otherwise.
QStringList found(const ConnectorDetectionRunner &runner)
{
    QStringList ids;
    for (const ConnectorDetectionResult &row : runner.rows()) {
        // Any row not yet settled turns the whole result into the single "unsettled" entry. A
        // comparison against the expected ids then fails with a readable value rather than a
        // partial list.
        if (row.status.kind() != Kind::found && row.status.kind() != Kind::notFound)
            return {QStringLiteral("unsettled")};
        if (row.status.isFound())
            ids.append(row.id);
    }
    return ids;
}

QStringList offered(const ConnectorDetectionRunner &runner)
{
    QStringList commands;
    for (const Connector &connector : runner.detected())
        commands.append(connector.command);
    return commands;
}

} // namespace

class TestConnectorDetectionRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A failed probe or an unreadable connectors table counts as not found; a kept on-device
    // model is found without a probe. The run always ends.
    void outcomes_data()
    {
        QTest::addColumn<bool>("probesFail");
        QTest::addColumn<bool>("tableGone");
        QTest::addColumn<bool>("onDeviceKept");
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<QStringList>("offers"); // also the found rows, in order
        // The stored API connector adds a row to the detection rows. Dropping the table removes
        // that row, and a kept on-device model adds one more. When every probe throws, the stored
        // API connector is still found.
        QTest::newRow("probes fail") << true << false << false << 6 << QStringList {"claude-api"};
        QTest::newRow("connectors table unreadable") << false << true << false << 5 << QStringList {};
        QTest::newRow("on-device model kept")
            << false << false << true << 7 << QStringList {"claude", "apple-intelligence", "claude-api"};
    }
    void outcomes()
    {
        QFETCH(bool, probesFail);
        QFETCH(bool, tableGone);
        QFETCH(bool, onDeviceKept);
        QFETCH(int, rowCount);
        QFETCH(QStringList, offers);
        AgentWizardFixture f;
        f.store(AgentWizardFixture::tool(QStringLiteral("claude")));
        f.store(AgentWizardFixture::api(QStringLiteral("claude-api"), APIConnectorType::anthropic));
        FakeOnDeviceModel onDevice;
        onDevice.available = onDeviceKept;
        if (onDeviceKept)
            f.store(
                AgentWizardFixture::tool(QStringLiteral("apple-intelligence"), QStringLiteral("builtin")));
        // Dropping the table makes every connector read fail, and the run must count this as not
        // found rather than stop.
        if (tableGone)
            f.storage.db().execute(QStringLiteral("DROP TABLE connectors"));
        auto detection = runner(f, std::make_shared<InstantProbe>(probesFail), &onDevice);
        // The spy is attached before start, so a finished signal emitted during start is still
        // counted.
        QSignalSpy finished(detection.get(), &ConnectorDetectionRunner::finished);
        // Listens on the runner's category, where a failed probe or read must leave a message
        // containing "failed".
        LogCapture log(QStringLiteral("colloquin.RunnerTest"));

        detection->start();
        // QTRY spins the event loop, which lets the coroutine probes resume; exactly one finished
        // signal is expected.
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(!detection->isRunning());
        QCOMPARE(detection->rows().size(), rowCount);
        QCOMPARE(found(*detection), offers);
        QCOMPARE(offered(*detection), offers);
        if (probesFail || tableGone)
            QVERIFY(!log.messages(QStringLiteral("colloquin.RunnerTest"))
                         .filter(QStringLiteral("failed"))
                         .isEmpty());
    }

    // A run of another runner handed over in progress is shown by the next start instead of
    // probing again, as long as it is that runner's latest; otherwise the start probes itself.
    void followsARunHandedOver_data()
    {
        QTest::addColumn<QString>("meanwhile"); // what the source does between handover and start
        QTest::addColumn<bool>("runningAtHandover");
        QTest::addColumn<bool>("follows");
        QTest::newRow("still running") << "nothing" << true << true;
        QTest::newRow("finished meanwhile") << "finish" << true << true;
        QTest::newRow("started again meanwhile") << "restart" << true << false;
        QTest::newRow("idle at handover") << "nothing" << false << false;
    }
    void followsARunHandedOver()
    {
        QFETCH(QString, meanwhile);
        QFETCH(bool, runningAtHandover);
        QFETCH(bool, follows);
        AgentWizardFixture f;
        f.store(AgentWizardFixture::tool(QStringLiteral("claude")));
        f.store(AgentWizardFixture::api(QStringLiteral("claude-api"), APIConnectorType::anthropic));
        // Only this tool is set up to be found. Every other id answered through the fixture probe
        // finds nothing, as the expected results below show.
        f.probe->tools.insert(QStringLiteral("claude"), AgentWizardFixture::tool(QStringLiteral("claude")));
        // Held as a shared pointer so it can be handed to followRunInProgress.
        std::shared_ptr<ConnectorDetectionRunner> source = runner(f, f.probe);
        auto follower = runner(f, f.probe);
        QSignalSpy sourceFinished(source.get(), &ConnectorDetectionRunner::finished);
        QSignalSpy finished(follower.get(), &ConnectorDetectionRunner::finished);
        if (runningAtHandover)
            source->start();
        // When the source is idle at handover there is nothing to follow, so the follower's start
        // probes on its own.
        follower->followRunInProgress(source);
        if (meanwhile == QLatin1String("finish")) {
            // Answers every tool id repeatedly under QTRY until the source's run has ended.
            const auto answerUntilSourceFinished = [&] {
                for (const char *id : {"claude", "gemini", "codex", "ollama", "lmstudio"})
                    f.probe->answer(QString::fromLatin1(id));
                return sourceFinished.count() == 1;
            };
            QTRY_VERIFY(answerUntilSourceFinished());
        } else if (meanwhile == QLatin1String("restart")) {
            // Restarting means the handed-over run is no longer the source's latest, so the
            // follower must not follow it.
            source->start();
        }
        // The probe calls made so far. A following start adds none, and a start of its own adds
        // three at once.
        const qsizetype probes = f.probe->calls.size();

        follower->start();
        QCOMPARE(f.probe->calls.size(), follows ? probes : probes + 3);
        if (follows) {
            // While following, the follower mirrors the source's rows and running state at the
            // moment it starts.
            QCOMPARE(follower->rows(), source->rows());
            QCOMPARE(follower->isRunning(), source->isRunning());
        }
        // Answers whatever is out, from either runner, until the follower's run ends.
        const auto answerUntilFinished = [&] {
            for (const char *id : {"claude", "gemini", "codex", "ollama", "lmstudio"})
                f.probe->answer(QString::fromLatin1(id));
            return finished.count() > 0;
        };
        QTRY_VERIFY(answerUntilFinished());
        QCOMPARE(finished.count(), 1);
        QVERIFY(!follower->isRunning());
        // Every path must end the same way: six rows, with the one tool and the stored API
        // connector found.
        QCOMPARE(follower->rows().size(), 6);
        QCOMPARE(found(*follower), (QStringList {"claude", "claude-api"}));
        QCOMPARE(offered(*follower), (QStringList {"claude", "claude-api"}));
        if (follows)
            QCOMPARE(follower->detected(), source->detected());

        // The handover serves one start: the next probes again.
        const qsizetype before = f.probe->calls.size();
        // A second start issues its own probes even when the first one followed a handed-over run.
        follower->start();
        QCOMPARE(f.probe->calls.size(), before + 3);
        QTRY_VERIFY(answerUntilFinished() && finished.count() == 2);
    }
};

// No widgets are created here, so the test runs under a GUI-less main.
QTEST_GUILESS_MAIN(TestConnectorDetectionRunner)
#include "tst_ConnectorDetectionRunner.moc"
