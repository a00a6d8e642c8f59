/*
 * Tests the onboarding introduction step, which tries connectors and models in turn until one
 * introduction succeeds. The introductionModels tests check which models are tried on one
 * connector: the agent's own model, built-in defaults, up to three models listed by a local
 * server, or a skip. The generateIntroductionWithFallback tests check candidate order, random
 * choice, log lines and the agent returned on success or failure. A scripted introducer records
 * each asked agent and answers or fails by "connector/model" key. Two tests replace the fakes with
 * a real HTTP model listing and the real IntroductionService.
 */
#include "connectors/ConnectorMutex.h"
#include "platform/MemorySecretStore.h"
#include "runner/IntroductionService.h"
#include "runner/RunnerFakes.h"
#include "support/FakeHttpServer.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"
#include "ui/OnboardingFixture.h"
#include "ui/agents/AgentEditorViewModel.h"

#include <QNetworkAccessManager>
#include <QTest>

using Models = QList<std::optional<QString>>;
using Outcome = OnboardingWizardViewModel::IntroductionOutcome;

namespace {

const QString kCategory = QStringLiteral("colloquin.OnboardingWizardVM");

// A fixed agent with the facilitator flag, high effort and read-only sandbox set. The success test
// checks that these are reset on the agent that answers.
Agent newAgent(const QString &connector, std::optional<QString> model = std::nullopt)
{
    Agent agent;
    agent.id = QStringLiteral("A1");
    agent.name = QStringLiteral("Ann");
    agent.connector = connector;
    agent.model = std::move(model);
    agent.persona = QStringLiteral("明るい");
    agent.isFacilitator = true;
    agent.effort = QStringLiteral("high");
    agent.codexSandboxMode = QStringLiteral("read-only");
    agent.createdAt = QStringLiteral("2026-01-01T00:00:00Z");
    return agent;
}

// Only these three commands become tool connectors. Every other id, including made-up ones like
// "empty" and "ollama-x", becomes an API connector.
Connector connectorFor(const QString &command)
{
    if (command == QLatin1String("claude") || command == QLatin1String("codex") || command == QLatin1String("gemini"))
        return AgentWizardFixture::tool(command);
    return AgentWizardFixture::api(command);
}

// The category's lines above debug level, in order.
QStringList lines(const LogCapture &log)
{
    QStringList out;
    for (const LogCapture::Entry &entry : log.entries()) {
        if (entry.category == kCategory && entry.type != QtDebugMsg)
            out.append(entry.message);
    }
    return out;
}

// QList::at requires the index to be in range, so each connector must have at least as many
// built-in models as the tests ask for.
QString builtIn(const QString &command, int index)
{
    return Connector::defaultModels(command).at(index).id;
}

// The text matches the scripted introducer's keys, so a tried attempt can be compared with the
// answer or failure set up for it.
QStringList attempts(const QList<Agent> &asked)
{
    QStringList out;
    for (const Agent &agent : asked)
        out.append(agent.connector + QLatin1Char('/') + agent.model.value_or(QStringLiteral("default")));
    return out;
}

} // namespace

class TestOnboardingIntroductions : public QObject
{
    Q_OBJECT

    Outcome run(OnboardingFixture &f, const Agent &agent, const QStringList &connectors)
    {
        // Candidates are passed in the given order, so duplicates and order are up to each test.
        QList<Connector> list;
        for (const QString &command : connectors)
            list.append(connectorFor(command));
        // The introducer and random source come from the fixture, and models are listed through
        // the fixture's table. The last member is left empty.
        const OnboardingWizardViewModel::IntroductionServices services {
            f.scripted, [&f](Connector connector) { return f.listModels(connector); }, f.random, {}};
        return runTask(OnboardingWizardViewModel::generateIntroductionWithFallback(agent, list, services));
    }

private Q_SLOTS:
    // The models tried on one connector, each absent entry meaning the connector's default.
    void modelLists_data()
    {
        QTest::addColumn<QString>("agentConnector");
        QTest::addColumn<QString>("agentModel"); // "-": none
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QStringList>("expected"); // "default" for none; "skip" when skipped
        // The agent's model is the second built-in, so the first row shows it moved to the front
        // with the other built-ins following: c2, c1, c3.
        const QString claudeApi2 = builtIn(QStringLiteral("claude-api"), 1);
        QTest::newRow("own api, its second model first")
            << "claude-api" << claudeApi2 << "claude-api"
            << QStringList {claudeApi2, builtIn("claude-api", 0), builtIn("claude-api", 2)};
        // An empty model string counts as no model, so the built-in order is used unchanged.
        QTest::newRow("own api, empty model") << "claude-api" << "" << "claude-api"
                                              << QStringList {builtIn("claude-api", 0), builtIn("claude-api", 1),
                                                     builtIn("claude-api", 2)};
        // On another API the agent's model is ignored and that API's own built-ins are tried.
        QTest::newRow("other api, built-in order") << "claude-api" << claudeApi2 << "chatgpt-api"
                                                   << QStringList {builtIn("chatgpt-api", 0),
                                                          builtIn("chatgpt-api", 1), builtIn("chatgpt-api", 2)};
        // On its own tool the agent's model is passed as it is, whether or not the tool knows it.
        QTest::newRow("own tool, its model") << "claude" << "opus" << "claude" << QStringList {"opus"};
        QTest::newRow("own tool, no model") << "claude" << "-" << "claude" << QStringList {"default"};
        QTest::newRow("own tool, a model it lacks") << "claude" << "mine" << "claude" << QStringList {"mine"};
        // Another API's model id never goes to a tool: the tool's default instead.
        QTest::newRow("fallback tool, foreign model") << "claude-api" << claudeApi2 << "claude"
                                                      << QStringList {"default"};
        // A model from another tool is kept, but one of the agent's API ids never is.
        QTest::newRow("fallback tool, a model it knows") << "gemini" << "opus" << "claude" << QStringList {"opus"};
        QTest::newRow("fallback tool, no model") << "claude-api" << "-" << "codex" << QStringList {"default"};
        // The fixture lists four models for ollama; only the first three are tried.
        QTest::newRow("local server, first three listed") << "claude" << "-" << "ollama"
                                                          << QStringList {"m1", "m2", "m3"};
        // The agent's own m4 is still left out, because a server's listing order is all that
        // counts.
        QTest::newRow("local server, own model not preferred") << "ollama" << "m4" << "ollama"
                                                               << QStringList {"m1", "m2", "m3"};
        // Lmstudio and "empty" get no usable listing, so the result is nullopt and the row shows
        // skip.
        QTest::newRow("local server down") << "claude" << "-" << "lmstudio" << QStringList {"skip"};
        QTest::newRow("local server listing nothing") << "claude" << "-" << "empty" << QStringList {"skip"};
    }
    void modelLists()
    {
        QFETCH(QString, agentConnector);
        QFETCH(QString, agentModel);
        QFETCH(QString, candidate);
        QFETCH(QStringList, expected);
        OnboardingFixture f;
        // "ollama" lists m1 to m4 and "empty" lists nothing. Any other server has no entry in this
        // table.
        f.models.insert(QStringLiteral("ollama"),
            {{QStringLiteral("m1"), {}}, {QStringLiteral("m2"), {}}, {QStringLiteral("m3"), {}}, {QStringLiteral("m4"), {}}});
        f.models.insert(QStringLiteral("empty"), {});
        const Agent agent = newAgent(agentConnector,
            agentModel == QLatin1String("-") ? std::nullopt : std::optional<QString>(agentModel));
        const std::optional<Models> models = runTask(OnboardingWizardViewModel::introductionModels(
            agent, connectorFor(candidate), [&f](Connector connector) { return f.listModels(connector); }));
        QStringList got;
        // A nullopt result means the connector is skipped. Inside a list, a nullopt entry stands
        // for the connector's default model.
        if (!models)
            got.append(QStringLiteral("skip"));
        else
            for (const std::optional<QString> &model : *models)
                got.append(model.value_or(QStringLiteral("default")));
        QCOMPARE(got, expected);
    }

    // The agent's own connector first (its first entry only), then at most two others in a
    // random order; three others when its own is not in the list.
    void candidateOrder()
    {
        QSet<QString> seconds;
        // The scripted introducer answers nothing, so every attempt fails and all tried candidates
        // are recorded. A different seed each round varies the random order.
        for (int round = 0; round < 10; ++round) {
            OnboardingFixture f;
            f.random = std::make_shared<ScriptedRandomSource>(round + 1);
            const Outcome outcome = run(f, newAgent(QStringLiteral("claude")),
                {QStringLiteral("codex"), QStringLiteral("claude"), QStringLiteral("gemini"),
                    QStringLiteral("claude"), QStringLiteral("chatgpt-api")});
            const QStringList tried = attempts(f.scripted->asked);
            // The duplicate claude entry is used once, and it always comes first.
            QCOMPARE(tried.first(), QStringLiteral("claude/default"));
            QCOMPARE(tried.count(QStringLiteral("claude/default")), 1);
            QSet<QString> connectors;
            for (const Agent &agent : f.scripted->asked)
                connectors.insert(agent.connector);
            // Claude plus two of codex, gemini and chatgpt-api make three distinct connectors.
            QCOMPARE(connectors.size(), 3);
            seconds.insert(f.scripted->asked.at(1).connector);
            QVERIFY(!outcome.introduction);
            // When no attempt succeeds, the agent comes back unchanged and there is no
            // introduction.
            QCOMPARE(outcome.agent, newAgent(QStringLiteral("claude")));
        }
        // More than one connector appeared second across the ten seeds, so the others are ordered
        // at random.
        QVERIFY(seconds.size() > 1);

        OnboardingFixture f;
        // Gemini is not among the candidates, so three of the four are chosen. A chosen server
        // that the fixture cannot list is looked up and skipped without being asked, so asked
        // connectors plus listed ones make three.
        run(f, newAgent(QStringLiteral("gemini")),
            {QStringLiteral("claude"), QStringLiteral("codex"), QStringLiteral("ollama-x"), QStringLiteral("lmstudio")});
        QSet<QString> tried;
        for (const Agent &agent : f.scripted->asked)
            tried.insert(agent.connector);
        QCOMPARE(tried.size() + (f.listed.isEmpty() ? 0 : f.listed.size()), 3);
    }

    void noConnectorAsksNothing()
    {
        OnboardingFixture f;
        LogCapture log(kCategory);
        // With no candidates, nothing is asked and only the exhausted line is logged.
        const Outcome outcome = run(f, newAgent(QStringLiteral("claude")), {});
        QVERIFY(f.scripted->asked.isEmpty());
        QVERIFY(!outcome.introduction);
        QCOMPARE(outcome.agent, newAgent(QStringLiteral("claude")));
        QCOMPARE(lines(log), QStringList {QStringLiteral("All retry attempts exhausted for Ann")});
    }

    // Success on the second model of the second connector, with every line on the way.
    void logLinesAndTheAgentThatAnswered()
    {
        OnboardingFixture f;
        const QString c1 = builtIn(QStringLiteral("claude-api"), 0), c2 = builtIn(QStringLiteral("claude-api"), 1),
                      c3 = builtIn(QStringLiteral("claude-api"), 2);
        const QString g1 = builtIn(QStringLiteral("chatgpt-api"), 0), g2 = builtIn(QStringLiteral("chatgpt-api"), 1);
        // Each key's connector is picked by whether the model id starts with "claude". All three
        // claude-api built-ins fail, then chatgpt-api's first.
        for (const QString &model : {c1, c2, c3, g1})
            f.scripted->fail((model.startsWith(QStringLiteral("claude")) ? QStringLiteral("claude-api/")
                                                                         : QStringLiteral("chatgpt-api/"))
                    + model,
                QStringLiteral("API request failed: 500"));
        f.scripted->answer(QStringLiteral("chatgpt-api/") + g2, QStringLiteral("こんにちは、アンです。"));
        LogCapture log(kCategory);
        const Outcome outcome
            = run(f, newAgent(QStringLiteral("claude-api")), {QStringLiteral("claude-api"), QStringLiteral("chatgpt-api")});
        const auto failed = [](const QString &connector, const QString &model) {
            return QStringLiteral("Intro failed: Ann (%1/%2): API request failed: 500").arg(connector, model);
        };
        // Each failure is logged, and a connector whose models all failed gets one summary line.
        // Success stops the attempts, so g3 is never tried.
        QCOMPARE(lines(log),
            (QStringList {failed("claude-api", c1), failed("claude-api", c2), failed("claude-api", c3),
                QStringLiteral("All model attempts failed for claude-api"), failed("chatgpt-api", g1),
                QStringLiteral("Intro succeeded: Ann via chatgpt-api/%1").arg(g2)}));
        QCOMPARE(outcome.introduction, std::optional<QString>(QStringLiteral("こんにちは、アンです。")));
        // The returned agent takes the connector and model that answered, drops facilitator and
        // effort, and gets the workspace-write sandbox.
        Agent expected = newAgent(QStringLiteral("chatgpt-api"), g2);
        expected.isFacilitator = false;
        expected.effort.reset();
        expected.codexSandboxMode = QStringLiteral("workspace-write");
        QCOMPARE(outcome.agent, expected);
        // The agents sent for an introduction never carry an introduction or the facilitator flag.
        for (const Agent &asked : f.scripted->asked)
            QVERIFY(!asked.introduction && !asked.isFacilitator);
    }

    // A local server that is down is skipped with one line and no attempt; a fallback tool is
    // tried once, with the default when the agent's model is another API's.
    void skippedServerAndFallbackTool()
    {
        OnboardingFixture f;
        f.scripted->answer(QStringLiteral("claude/default"), QStringLiteral("やあ"));
        LogCapture log(kCategory);
        // The agent's qwen belongs to lmstudio, which is down, so the claude fallback gets its
        // default rather than qwen.
        const Outcome outcome = run(f, newAgent(QStringLiteral("lmstudio"), QStringLiteral("qwen")),
            {QStringLiteral("lmstudio"), QStringLiteral("claude")});
        QCOMPARE(lines(log).first(), QStringLiteral("No models available for lmstudio, skipping"));
        QCOMPARE(lines(log).filter(QStringLiteral("lmstudio")).size(), 1);
        QCOMPARE(attempts(f.scripted->asked), QStringList {QStringLiteral("claude/default")});
        QCOMPARE(outcome.agent.connector, QStringLiteral("claude"));
        // On success the returned agent has no model, matching the default that was tried.
        QVERIFY(!outcome.agent.model);
    }

    // The production listing of a local server over HTTP.
    void localServerModelsOverHttp()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        // The server returns four models, and the listing keeps the first three in the server's
        // order.
        server.enqueue(FakeHttpReply::json(
            200, R"({"object":"list","data":[{"id":"llama3"},{"id":"qwen"},{"id":"phi"},{"id":"mistral"}]})"));
        QNetworkAccessManager network;
        MemorySecretStore secrets;
        APIMessageConnector::Dependencies api;
        api.network = &network;
        api.secrets = &secrets;
        Connector ollama = AgentWizardFixture::api(QStringLiteral("ollama"));
        // Pointing the base URL at the fake server makes the production fetch ask for "/v1/models"
        // on it.
        ollama.apiBaseURL = server.urlText(QStringLiteral("/v1"));
        const std::optional<Models> models = runTask(OnboardingWizardViewModel::introductionModels(
            newAgent(QStringLiteral("claude")), ollama,
            [api](Connector connector) { return AgentEditorViewModel::fetchWithAPI(connector, api); }));
        QVERIFY(models);
        QCOMPARE(*models, (Models {QStringLiteral("llama3"), QStringLiteral("qwen"), QStringLiteral("phi")}));
        QCOMPARE(server.lastRequest().path, QStringLiteral("/v1/models"));
    }

    // Through the real introduction service on an API connector: its first model fails, the
    // second answers.
    void throughTheIntroductionService()
    {
        OnboardingFixture f;
        Connector claudeApi = AgentWizardFixture::api(QStringLiteral("claude-api"), APIConnectorType::anthropic);
        f.store(claudeApi);
        FakeSender sender;
        // The first send throws and the second returns text, so the first built-in fails and the
        // second answers.
        sender.push(std::make_exception_ptr(FakeIntroductionError(QStringLiteral("overloaded"))));
        sender.pushText(QStringLiteral("はじめまして、アンです。よろしく！"));
        ConnectorMutex mutex;
        IntroductionService::Dependencies deps;
        deps.storage = &f.storage.manager();
        deps.onDeviceModel = &f.onDevice;
        deps.sender = &sender;
        deps.mutex = &mutex;
        deps.sandbox = &f.sandbox;
        auto service = std::make_shared<IntroductionService>(
            deps, SystemLanguage({QStringLiteral("ja-JP")}, QLocale(QLocale::Japanese)));
        // No listing function is given, because an API connector here uses its built-in models.
        const OnboardingWizardViewModel::IntroductionServices services {service, {}, f.random, {}};
        LogCapture log(kCategory);
        const Outcome outcome = runTask(OnboardingWizardViewModel::generateIntroductionWithFallback(
            newAgent(QStringLiteral("claude-api")), {claudeApi}, services));
        QCOMPARE(outcome.introduction, std::optional<QString>(QStringLiteral("はじめまして、アンです。よろしく！")));
        QCOMPARE(sender.calls.size(), 2);
        QCOMPARE(sender.calls.at(0).model, builtIn(QStringLiteral("claude-api"), 0));
        QCOMPARE(sender.calls.at(1).model, builtIn(QStringLiteral("claude-api"), 1));
        QCOMPARE(outcome.agent.model, std::optional<QString>(builtIn(QStringLiteral("claude-api"), 1)));
        // One failure line and one success line. The other connector has no summary line, because
        // its last model succeeded.
        QCOMPARE(lines(log).size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestOnboardingIntroductions)
#include "tst_OnboardingIntroductions.moc"
