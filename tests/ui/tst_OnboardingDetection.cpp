/*
 * Drives the onboarding view model's connector detection against a fake probe that holds each call
 * until the test answers it by id. The tests check row states, the found connectors, auth statuses
 * and log lines as the answers come in. Detection runs in two stages: the three tool probes start
 * together, and the two server probes start only after the last tool answers. API connectors and
 * kept servers that did not answer are added as extra rows at the end. One test uses the real
 * system probe, with shell scripts on a private search path and local HTTP servers.
 */
#include "connectors/SystemConnectorProbe.h"
#include "support/FakeHttpServer.h"
#include "support/LogCapture.h"
#include "ui/OnboardingFixture.h"

#include <QNetworkAccessManager>
#include <algorithm>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Kind = DetectionStatus::Kind;

namespace {

// The view model's log category: LogCapture listens on it, and the detection-complete line is
// looked for among its messages.
const QString kCategory = QStringLiteral("colloquin.OnboardingWizardVM");

// "claude:found" etc. for every row, in order.
QStringList rowStates(const OnboardingWizardViewModel &vm)
{
    // Only four kinds are mapped, and QHash::value gives an empty name for any other kind, so a
    // new kind would show as "id:" and fail every comparison.
    static const QHash<Kind, QString> names {{Kind::found, QStringLiteral("found")},
        {Kind::pending, QStringLiteral("pending")}, {Kind::detecting, QStringLiteral("detecting")},
        {Kind::notFound, QStringLiteral("notFound")}};
    QStringList out;
    // Reads the rows in the view model's own order, so each comparison also checks row order,
    // including rows added at the end.
    for (const ConnectorDetectionResult &row : vm.detectionResults())
        out.append(row.id + QLatin1Char(':') + names.value(row.status.kind()));
    return out;
}

// Commands of the offered connectors in offered order; tests use it to check both which connectors
// were found and their sequence.
QStringList commands(const QList<Connector> &connectors)
{
    QStringList out;
    for (const Connector &connector : connectors)
        out.append(connector.command);
    return out;
}

} // namespace

class TestOnboardingDetection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows move from pending through detecting to their result as each probe answers, in the
    // order the probes answer; only what is present and kept in the connector setup is found.
    void rowsFollowTheProbes()
    {
        // Four connectors are stored but the probe finds only claude, gemini and the two servers.
        // Only stored and found connectors end up offered, and claude-api needs no probe.
        OnboardingFixture f;
        f.store(AgentWizardFixture::tool(QStringLiteral("claude"), QStringLiteral("/stored/claude")));
        f.store(AgentWizardFixture::tool(QStringLiteral("codex"))); // kept, but no longer installed
        f.store(AgentWizardFixture::api(QStringLiteral("ollama"))); // kept, answers with no model
        f.store(AgentWizardFixture::api(QStringLiteral("claude-api"), APIConnectorType::anthropic));
        f.probe->tools.insert(QStringLiteral("claude"), AgentWizardFixture::tool(QStringLiteral("claude")));
        f.probe->tools.insert(QStringLiteral("gemini"), AgentWizardFixture::tool(QStringLiteral("gemini")));
        f.probe->servers.insert(QStringLiteral("ollama"), 0);
        f.probe->servers.insert(QStringLiteral("lmstudio"), 4); // answers, but was not kept
        AgentWizardFixture::signIn(QStringLiteral("gemini"), 20);
        // The spy and the log capture are made before startDetection, so they catch the single
        // finish signal and the complete line.
        auto vm = f.vm();
        LogCapture log(kCategory);
        QSignalSpy finished(vm.get(), &OnboardingWizardViewModel::detectionFinished);

        // Tool rows start as detecting and server rows as pending. The claude-api row is not yet
        // listed, because it is appended only when detection finishes.
        vm->startDetection();
        QCOMPARE(rowStates(*vm), (QStringList {"claude:detecting", "gemini:detecting", "codex:detecting",
                                     "ollama:pending", "lmstudio:pending"}));
        // Display names come from the view model, not from the id, which is checked at both ends
        // of the list.
        QCOMPARE(vm->detectionResults().at(0).displayName, QStringLiteral("Claude Code"));
        QCOMPARE(vm->detectionResults().at(4).displayName, QStringLiteral("LM Studio"));
        // Codex was stored but the probe has no tool for it, so its row turns notFound even though
        // it answers first.
        f.probe->answer(QStringLiteral("codex"));
        QTRY_COMPARE(rowStates(*vm).at(2), QStringLiteral("codex:notFound"));
        f.probe->answer(QStringLiteral("gemini")); // installed, not kept
        QTRY_COMPARE(rowStates(*vm).at(1), QStringLiteral("gemini:notFound"));
        // Answering codex and gemini does not start the server stage, because the claude probe is
        // still out.
        QVERIFY(!f.probe->isPending(QStringLiteral("ollama"))); // the stage waits for claude
        f.probe->answer(QStringLiteral("claude"));
        // The last tool answer moves the servers from pending to detecting, and claude is found at
        // that same point.
        QTRY_COMPARE(rowStates(*vm).at(3), QStringLiteral("ollama:detecting"));
        QCOMPARE(rowStates(*vm).at(0), QStringLiteral("claude:found"));
        // The find is offered, not the stored row.
        QCOMPARE(vm->detectionResults().at(0).status.connector()->path, QStringLiteral("/usr/bin/claude"));
        // A find is offered as soon as its row is found, before the run ends.
        QCOMPARE(commands(vm->detectedConnectors()), QStringList {"claude"});
        f.probe->answer(QStringLiteral("lmstudio"));
        f.probe->answer(QStringLiteral("ollama"));
        QTRY_COMPARE(finished.count(), 1);

        // Lmstudio answered but was not stored, so it stays notFound. Claude-api is appended as
        // found from the store.
        QCOMPARE(rowStates(*vm), (QStringList {"claude:found", "gemini:notFound", "codex:notFound",
                                     "ollama:found", "lmstudio:notFound", "claude-api:found"}));
        QCOMPARE(commands(vm->detectedConnectors()), (QStringList {"claude", "ollama", "claude-api"}));
        // A found server is offered as an OpenAI-compatible API connector with a base URL and
        // detection time, and with no path or version.
        const Connector ollama = vm->detectedConnectors().at(1);
        QCOMPARE(ollama.connectorType, ConnectorType::api);
        QCOMPARE(ollama.apiConnectorType, std::optional<APIConnectorType>(APIConnectorType::openaiCompatible));
        QCOMPARE(ollama.apiBaseURL, std::optional<QString>(QStringLiteral("http://127.0.0.1:1/v1")));
        QCOMPARE(ollama.detectedAt, QStringLiteral("2026-01-01T00:00:00Z"));
        QVERIFY(ollama.path.isEmpty() && !ollama.version);
        // Only gemini and codex have auth entries, with gemini signed in. Claude has no entry at
        // all.
        QCOMPARE(vm->connectorAuthStatuses(),
            (ConnectorAuthStatuses {{QStringLiteral("gemini"), ConnectorAuthStatus::authenticated()},
                {QStringLiteral("codex"), ConnectorAuthStatus::notAuthenticated()}}));
        QCOMPARE(log.messages(kCategory).filter(QStringLiteral("Async detection complete")),
            QStringList {QStringLiteral("Async detection complete. Found 3 connectors")});
    }

    // A kept local server that does not answer shows twice: its probe's row not found, and a
    // found row added at the end from the stored connectors.
    void aKeptServerThatIsDownIsAddedAtTheEnd()
    {
        // Only ollama is stored, and the probe has no server for it, so its probe will answer as
        // not found.
        OnboardingFixture f;
        f.store(AgentWizardFixture::api(QStringLiteral("ollama")));
        auto vm = f.vm();
        QSignalSpy finished(vm.get(), &OnboardingWizardViewModel::detectionFinished);
        vm->startDetection();
        // The tools are answered without waiting; the isPending check then confirms the server
        // stage has begun.
        for (const char *id : {"claude", "gemini", "codex"})
            f.probe->answer(QString::fromLatin1(id));
        QTRY_VERIFY(f.probe->isPending(QStringLiteral("lmstudio")));
        f.probe->answer(QStringLiteral("ollama"));
        f.probe->answer(QStringLiteral("lmstudio"));
        QTRY_COMPARE(finished.count(), 1);
        // Ollama shows twice: notFound from its probe, then found from the store at the end. Only
        // that stored row is offered.
        QCOMPARE(rowStates(*vm), (QStringList {"claude:notFound", "gemini:notFound", "codex:notFound",
                                     "ollama:notFound", "lmstudio:notFound", "ollama:found"}));
        QCOMPARE(commands(vm->detectedConnectors()), QStringList {"ollama"});
    }

    // A second detection starts a new run: the first run's late answers are dropped, and what
    // both find is listed once.
    void detectingAgainListsNothingTwice()
    {
        // Stored claude and ollama, both present, so every run finds the same two connectors and
        // the test can check they are listed once.
        OnboardingFixture f;
        f.store(AgentWizardFixture::tool(QStringLiteral("claude")));
        f.store(AgentWizardFixture::api(QStringLiteral("ollama")));
        f.probe->tools.insert(QStringLiteral("claude"), AgentWizardFixture::tool(QStringLiteral("claude")));
        f.probe->servers.insert(QStringLiteral("ollama"), 2);
        auto vm = f.vm();
        QSignalSpy finished(vm.get(), &OnboardingWizardViewModel::detectionFinished);
        // Waits for each probe to be pending before answering it. The server ids would otherwise
        // be answered before the tool stage ends.
        const auto runThrough = [&] {
            for (const char *id : {"claude", "gemini", "codex", "ollama", "lmstudio"}) {
                QTRY_VERIFY(f.probe->isPending(QString::fromLatin1(id)));
                f.probe->answer(QString::fromLatin1(id));
            }
        };
        vm->startDetection();
        runThrough();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(commands(vm->detectedConnectors()), (QStringList {"claude", "ollama"}));

        // Run two starts; run three starts before run two's probes answer.
        vm->startDetection();
        vm->startDetection();
        QCOMPARE(f.probe->calls.count(QStringLiteral("claude")), 3);
        // Run two's claude answers first (its find came late): it changes nothing.
        f.probe->tools.insert(QStringLiteral("claude"), AgentWizardFixture::tool(QStringLiteral("claude"), QStringLiteral("/old/claude")));
        // Answers go to calls in the order they were made, so this answer reaches run two. Run two
        // has been replaced by run three, so the row stays detecting.
        f.probe->answer(QStringLiteral("claude"));
        QTest::qWait(20);
        QCOMPARE(rowStates(*vm).at(0), QStringLiteral("claude:detecting"));
        f.probe->tools.insert(QStringLiteral("claude"), AgentWizardFixture::tool(QStringLiteral("claude"), QStringLiteral("/new/claude")));
        // This one reaches run three and brings /new/claude, which must end up as the offered
        // path.
        f.probe->answer(QStringLiteral("claude"));
        // Each of gemini and codex has one call from run two and one from run three, so each is
        // answered twice.
        for (const char *id : {"gemini", "gemini", "codex", "codex"})
            f.probe->answer(QString::fromLatin1(id));
        // Run two's tool stage finished but never started servers, so there are only two ollama
        // calls: one from run one and one from run three.
        QTRY_COMPARE(f.probe->calls.count(QStringLiteral("ollama")), 2); // only run three went on
        f.probe->answer(QStringLiteral("ollama"));
        f.probe->answer(QStringLiteral("lmstudio"));
        QTRY_COMPARE(finished.count(), 2);
        // Waiting again shows that run two never emits a finish of its own.
        QTest::qWait(20);
        QCOMPARE(finished.count(), 2);
        // Claude and ollama were found in both runs yet are listed once, and claude now carries
        // run three's path.
        QCOMPARE(commands(vm->detectedConnectors()), (QStringList {"claude", "ollama"}));
        QCOMPARE(vm->detectedConnectors().first().path, QStringLiteral("/new/claude"));
        // Five probed rows and no appended duplicates, because the stored claude and ollama were
        // both found.
        QCOMPARE(vm->detectionResults().size(), 5);
    }

    // Earlier finds stay when a later run does not find them.
    void earlierFindsStay()
    {
        OnboardingFixture f;
        f.store(AgentWizardFixture::tool(QStringLiteral("claude")));
        f.probe->tools.insert(QStringLiteral("claude"), AgentWizardFixture::tool(QStringLiteral("claude")));
        auto vm = f.vm();
        QSignalSpy finished(vm.get(), &OnboardingWizardViewModel::detectionFinished);
        // Run one finds claude. Claude is then taken from the probe, so run two answers notFound
        // for it.
        for (int run = 0; run < 2; ++run) {
            vm->startDetection();
            for (const char *id : {"claude", "gemini", "codex", "ollama", "lmstudio"}) {
                // Waiting for this run's own call keeps an answer from landing on a call from the
                // earlier run.
                QTRY_VERIFY(f.probe->calls.count(QString::fromLatin1(id)) == run + 1);
                f.probe->answer(QString::fromLatin1(id));
            }
            QTRY_COMPARE(finished.count(), run + 1);
            f.probe->tools.remove(QStringLiteral("claude"));
        }
        // The latest row reflects run two, but the offered list still holds run one's find.
        QCOMPARE(rowStates(*vm).first(), QStringLiteral("claude:notFound"));
        QCOMPARE(commands(vm->detectedConnectors()), QStringList {"claude"});
    }

    // The wizard may go while probes are out: their answers then touch nothing.
    void deletedWhileDetecting()
    {
        OnboardingFixture f;
        f.probe->tools.insert(QStringLiteral("claude"), AgentWizardFixture::tool(QStringLiteral("claude")));
        // Nothing is stored, and only gemini is answered before the view model is destroyed, which
        // leaves claude and codex still out.
        auto vm = f.vm();
        vm->startDetection();
        f.probe->answer(QStringLiteral("gemini"));
        vm.reset();
        f.probe->answer(QStringLiteral("claude"));
        f.probe->answer(QStringLiteral("codex"));
        QTest::qWait(20);
        // All three tool calls were answered after the view model was gone. The server stage never
        // started, so ollama was never called.
        QCOMPARE(f.probe->answered, 3);
        QVERIFY(!f.probe->isPending(QStringLiteral("ollama")));
    }

    // With an on-device model the stored table alone decides its row (no probe).
    void onDeviceRow()
    {
        OnboardingFixture f;
        // With the on-device model available, an extra row is added last and starts pending.
        f.onDevice.available = true;
        auto vm = f.vm();
        QSignalSpy finished(vm.get(), &OnboardingWizardViewModel::detectionFinished);
        vm->startDetection();
        QCOMPARE(rowStates(*vm).last(), QStringLiteral("apple-intelligence:pending"));
        for (const char *id : {"claude", "gemini", "codex", "ollama", "lmstudio"}) {
            QTRY_VERIFY(f.probe->isPending(QString::fromLatin1(id)));
            f.probe->answer(QString::fromLatin1(id));
        }
        QTRY_COMPARE(finished.count(), 1);
        // Nothing is stored, so the on-device row ends notFound. It was never sent to the probe.
        QCOMPARE(rowStates(*vm).last(), QStringLiteral("apple-intelligence:notFound"));
        QVERIFY(vm->detectedConnectors().isEmpty());
        QVERIFY(!f.probe->calls.contains(QStringLiteral("apple-intelligence")));
    }

    // The manual path detects once: the embedded wizard, handed the run in progress with nothing
    // on offer, shows that run at its connector step instead of probing again.
    void theManualPathDetectsOnce()
    {
        OnboardingFixture f;
        f.store(AgentWizardFixture::tool(QStringLiteral("claude")));
        f.store(AgentWizardFixture::api(QStringLiteral("claude-api"), APIConnectorType::anthropic));
        f.probe->tools.insert(QStringLiteral("claude"), AgentWizardFixture::tool(QStringLiteral("claude")));
        auto vm = f.vm();
        QSignalSpy finished(vm.get(), &OnboardingWizardViewModel::detectionFinished);
        vm->startDetection();
        // Agent creation starts while the tool probes are still out, so the embedded wizard
        // receives the run in progress with nothing found yet.
        vm->startAgentCreation();
        AgentCreationWizardViewModel *wizard = vm->agentWizardVM();
        QVERIFY(wizard->detectedConnectors().isEmpty());
        wizard->setConnector(QStringLiteral("codex"));

        wizard->startConnectorDetection();
        QVERIFY(wizard->isDetecting());
        // Still only the three tool calls from startDetection. The wizard's own detection started
        // no probe.
        QCOMPARE(f.probe->calls.size(), 3);
        f.probe->answer(QStringLiteral("claude"));
        // The wizard's rows update from the shared run as its probes answer.
        QTRY_COMPARE(wizard->detectionResults().at(0).status.kind(), Kind::found);
        for (const char *id : {"gemini", "codex", "ollama", "lmstudio"}) {
            QTRY_VERIFY(f.probe->isPending(QString::fromLatin1(id)));
            f.probe->answer(QString::fromLatin1(id));
        }
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(!wizard->isDetecting());
        // Five calls in total, one per probe, across both the view model and the wizard.
        QCOMPARE(f.probe->calls.size(), 5);
        QCOMPARE(wizard->detectionResults(), vm->detectionResults());
        // The wizard offers the same connectors as the onboarding run, with stored claude-api
        // appended.
        QCOMPARE(commands(wizard->detectedConnectors()), (QStringList {"claude", "claude-api"}));
        QCOMPARE(wizard->connector(), QStringLiteral("claude"));
    }

    // The real probe over fake tools on a private search path and a server on a free port.
    void realProbe()
    {
        OnboardingFixture f;
        // Each script prints a version and is made executable by its owner only, so the real
        // detector can find and run it on the private search path.
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        for (const char *name : {"claude", "gemini"}) {
            QFile tool(bin.path() + QLatin1Char('/') + QString::fromLatin1(name));
            QVERIFY(tool.open(QIODevice::WriteOnly));
            tool.write("#!/bin/sh\necho '2.1.0'\n");
            tool.close();
            QVERIFY(tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        }
        // The ollama server lists one model. The second server answers nothing useful, and its
        // port stands in for the lmstudio endpoint.
        FakeHttpServer ollama;
        QVERIFY(ollama.listen());
        ollama.setDefaultReply(FakeHttpReply::json(200, R"({"data":[{"id":"llama3"}]})"));
        FakeHttpServer closed; // lmstudio: answers 404
        QVERIFY(closed.listen());
        const quint16 closedPort = closed.port();
        QNetworkAccessManager network;
        CLIDetector::Context context;
        context.searchPath = {bin.path()};
        // The fake probe is dropped and the services get a real SystemConnectorProbe on the two
        // ports. The store is filled only after this change.
        f.probe.reset();
        auto services = f.onboardingServices();
        services.probe = std::make_shared<SystemConnectorProbe>(network, context, ollama.port(), closedPort);
        f.store(AgentWizardFixture::tool(QStringLiteral("claude")));
        f.store(AgentWizardFixture::tool(QStringLiteral("gemini")));
        f.store(AgentWizardFixture::api(QStringLiteral("ollama")));
        f.store(AgentWizardFixture::api(QStringLiteral("lmstudio")));
        AgentWizardFixture::signIn(QStringLiteral("codex"), 5); // too short to count
        OnboardingWizardViewModel vm(services);
        QSignalSpy finished(&vm, &OnboardingWizardViewModel::detectionFinished);
        vm.startDetection();
        // A long timeout, because real processes and HTTP requests run here.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        // Codex has no script, so it is not found. Lmstudio fails its probe, then is appended as
        // found because it is stored.
        QCOMPARE(rowStates(vm), (QStringList {"claude:found", "gemini:found", "codex:notFound", "ollama:found",
                                    "lmstudio:notFound", "lmstudio:found"}));
        // The two tools run at once: either may be found first.
        const QList<Connector> found = vm.detectedConnectors();
        // Searched by command rather than by index, because the two tool probes may finish in
        // either order.
        const auto claude = std::find_if(
            found.begin(), found.end(), [](const Connector &c) { return c.command == QStringLiteral("claude"); });
        QVERIFY(claude != found.end());
        QCOMPARE(claude->path, bin.path() + QStringLiteral("/claude"));
        QCOMPARE(claude->version, std::optional<QString>(QStringLiteral("2.1.0")));
        // The ollama server is asked exactly once during the whole run.
        QCOMPARE(ollama.requests().size(), 1);
        // Codex was signed in too briefly and gemini not at all, so both count as not
        // authenticated.
        QCOMPARE(vm.connectorAuthStatuses().value(QStringLiteral("codex")), ConnectorAuthStatus::notAuthenticated());
        QCOMPARE(vm.connectorAuthStatuses().value(QStringLiteral("gemini")), ConnectorAuthStatus::notAuthenticated());
    }
};

QTEST_GUILESS_MAIN(TestOnboardingDetection)
#include "tst_OnboardingDetection.moc"
