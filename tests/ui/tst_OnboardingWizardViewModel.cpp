#include "model/AgentNamePool.h"
#include "model/PersonaPresets.h"
#include "platform/SystemLanguage.h"
#include "storage/SessionRepository.h"
#include "support/LogCapture.h"
#include "ui/OnboardingFixture.h"
#include "ui/agents/wizard/AgentCreationWizardViewModel.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

using Step = OnboardingWizardViewModel::Step;

namespace {

const QString kCategory = QStringLiteral("colloquin.OnboardingWizardVM");

Agent agentNamed(const QString &id, const QString &name, const QString &avatar = QStringLiteral("cat"))
{
    Agent agent;
    agent.id = id;
    agent.name = name;
    agent.connector = QStringLiteral("claude");
    agent.avatar = AgentAvatar::preset(avatar);
    agent.createdAt = QStringLiteral("2026-01-01T00:00:0%1Z").arg(id.right(1));
    return agent;
}

} // namespace

class TestOnboardingWizardViewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void needsOnboarding_data()
    {
        QTest::addColumn<QString>("completed"); // "-" for no row
        QTest::addColumn<bool>("hasSession");
        QTest::addColumn<QString>("broken"); // a table dropped before asking
        QTest::addColumn<bool>("expected");
        QTest::newRow("fresh") << "-" << false << "" << true;
        QTest::newRow("a session without the flag") << "-" << true << "" << false;
        QTest::newRow("completed, no session") << "true" << false << "" << false;
        QTest::newRow("flag in capitals") << "TRUE" << false << "" << true;
        QTest::newRow("flag false with a session") << "false" << true << "" << false;
        QTest::newRow("settings unreadable, a session") << "-" << true << "settings" << false;
        QTest::newRow("sessions unreadable") << "-" << false << "sessions" << true;
    }
    void needsOnboarding()
    {
        QFETCH(QString, completed);
        QFETCH(bool, hasSession);
        QFETCH(QString, broken);
        QFETCH(bool, expected);
        StorageFixture storage;
        if (completed != QLatin1String("-"))
            storage.manager().settings().set(QStringLiteral("onboarding.completed"), completed);
        if (hasSession)
            storage.addSession(QStringLiteral("S1"));
        if (!broken.isEmpty())
            storage.db().execute(QStringLiteral("ALTER TABLE %1 RENAME TO gone").arg(broken));
        QCOMPARE(OnboardingWizardViewModel::needsOnboarding(storage.manager()), expected);
    }

    // The step machine: each row starts at a step with some state, and checks the forward rule
    // there and where one move leads.
    void stepsBackAndEnabling_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<int>("agents"); // stored agents already created
        QTest::addColumn<bool>("candidates");
        QTest::addColumn<QString>("move"); // "next" or "back"
        QTest::addColumn<bool>("canProceed");
        QTest::addColumn<int>("expected");
        const auto row = [](const char *name, Step step, const char *user, int agents, bool candidates,
                             const char *move, bool canProceed, Step expected) {
            QTest::newRow(name) << int(step) << QString::fromUtf8(user) << agents << candidates << move
                                << canProceed << int(expected);
        };
        row("welcome with a name", Step::welcome, "Ann", 0, false, "next", true, Step::choice);
        row("welcome, blank name", Step::welcome, " \u3000\n", 0, false, "next", false, Step::choice);
        row("welcome back stays", Step::welcome, "Ann", 0, false, "back", true, Step::welcome);
        row("choice next stays", Step::choice, "", 0, false, "next", true, Step::choice);
        row("choice back", Step::choice, "", 0, false, "back", true, Step::welcome);
        row("creation next stays", Step::agentCreation, "", 0, false, "next", false, Step::agentCreation);
        row("creation back, no agent", Step::agentCreation, "", 0, false, "back", false, Step::choice);
        row("creation back, an agent", Step::agentCreation, "", 1, false, "back", false, Step::agentReview);
        row("review next", Step::agentReview, "", 1, false, "next", true, Step::session);
        row("review back, no agent", Step::agentReview, "", 0, false, "back", true, Step::choice);
        row("review back, agents", Step::agentReview, "", 2, false, "back", true, Step::choice);
        row("session back", Step::session, "", 1, false, "back", true, Step::agentReview);
        row("session next stores", Step::session, "", 1, false, "next", true, Step::done);
        row("quick review without candidates", Step::quickStartReview, "", 0, false, "back", false, Step::choice);
        // Nothing to wait for (no connector to ask): the creation runs to its end at once.
        row("quick review next", Step::quickStartReview, "", 0, true, "next", true, Step::done);
        row("progress next stays", Step::quickStartProgress, "", 0, false, "next", false, Step::quickStartProgress);
        row("progress back stays", Step::quickStartProgress, "", 0, false, "back", false, Step::quickStartProgress);
        row("done next stays", Step::done, "", 0, false, "next", true, Step::done);
        row("done back stays", Step::done, "", 0, false, "back", true, Step::done);
    }
    void stepsBackAndEnabling()
    {
        QFETCH(int, step);
        QFETCH(QString, userName);
        QFETCH(int, agents);
        QFETCH(bool, candidates);
        QFETCH(QString, move);
        QFETCH(bool, canProceed);
        QFETCH(int, expected);
        OnboardingFixture f;
        auto vm = f.vm();
        vm->setUserName(userName);
        for (int i = 0; i < agents; ++i) {
            const Agent agent = f.storage.addAgent(
                QStringLiteral("A%1").arg(i), QStringLiteral("Agent %1").arg(i), QStringLiteral("2026-01-01"));
            vm->setCreatedAgents(vm->createdAgents() + QList<Agent> {agent});
        }
        if (candidates)
            vm->startQuickStart();
        if (Step(step) == Step::agentCreation)
            vm->startAgentCreation();
        vm->setCurrentStep(Step(step));
        QCOMPARE(vm->canProceed(), canProceed);
        if (move == QLatin1String("next"))
            vm->goNext();
        else
            vm->goBack();
        QCOMPARE(int(vm->currentStep()), expected);
        // Going back never deletes: every agent stays stored and listed. (Accepting candidates
        // stores them, which the quick-start tests check.)
        if (!candidates) {
            QCOMPARE(f.count(QStringLiteral("agents")), agents);
            QCOMPARE(vm->createdAgents().size(), qsizetype(agents));
        }
        if (Step(step) == Step::agentCreation)
            QCOMPARE(vm->agentWizardVM() != nullptr, move == QLatin1String("next"));
    }

    void stepsFromRawValues()
    {
        QCOMPARE(OnboardingWizardViewModel::allSteps().size(), 8);
        for (int raw = 0; raw < 8; ++raw)
            QCOMPARE(int(*OnboardingWizardViewModel::stepFromRawValue(raw)), raw);
        QVERIFY(!OnboardingWizardViewModel::stepFromRawValue(-1));
        QVERIFY(!OnboardingWizardViewModel::stepFromRawValue(8));
    }

    // Setters notify only on a change; the lists on every write.
    void notifications()
    {
        OnboardingFixture f;
        auto vm = f.vm();
        QSignalSpy name(vm.get(), &OnboardingWizardViewModel::userNameChanged);
        QSignalSpy agents(vm.get(), &OnboardingWizardViewModel::createdAgentsChanged);
        QSignalSpy purpose(vm.get(), &OnboardingWizardViewModel::manualSessionPurposeChanged);
        vm->setUserName(QStringLiteral("Ann"));
        vm->setUserName(QStringLiteral("Ann"));
        vm->setCreatedAgents({});
        vm->setCreatedAgents({});
        vm->setManualSessionPurpose(SessionPurpose::FreeChat);
        vm->setManualSessionPurpose(SessionPurpose::Custom);
        QCOMPARE(name.count(), 1);
        QCOMPARE(agents.count(), 2);
        QCOMPARE(purpose.count(), 1);
    }

    void usableRule_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("signedIn"); // the commands with an authenticated entry
        QTest::addColumn<bool>("usable");
        QTest::newRow("claude") << "claude" << "" << true;
        QTest::newRow("api connector") << "claude-api" << "" << true;
        QTest::newRow("local server") << "ollama" << "" << true;
        QTest::newRow("gemini without entry") << "gemini" << "" << false;
        QTest::newRow("gemini signed in") << "gemini" << "gemini" << true;
        QTest::newRow("codex signed in") << "codex" << "codex" << true;
        QTest::newRow("codex, gemini signed in") << "codex" << "gemini" << false;
        QTest::newRow("on-device never") << "apple-intelligence" << "" << false;
    }
    void usableRule()
    {
        QFETCH(QString, command);
        QFETCH(QString, signedIn);
        QFETCH(bool, usable);
        OnboardingFixture f;
        auto vm = f.vm();
        ConnectorAuthStatuses statuses {{QStringLiteral("gemini"), ConnectorAuthStatus::inProgress()},
            {QStringLiteral("codex"), ConnectorAuthStatus::error(QStringLiteral("x"))}};
        if (!signedIn.isEmpty())
            statuses.insert(signedIn, ConnectorAuthStatus::authenticated());
        vm->setConnectorAuthStatuses(statuses);
        QCOMPARE(vm->isUsable(AgentWizardFixture::tool(command)), usable);
    }

    // Without the on-device model the fallback is "claude"; with one it would be the model's.
    void fallbackCommand()
    {
        OnboardingFixture f;
        auto vm = f.vm();
        QCOMPARE(vm->fallbackCommand(), QStringLiteral("claude"));
        f.onDevice.available = true;
        QCOMPARE(vm->fallbackCommand(), QStringLiteral("apple-intelligence"));
    }

    void completeOnboarding_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("storedName"); // "-": the earlier name stays
        QTest::addColumn<bool>("optedOut");
        QTest::newRow("name with spaces") << "  Ann \n" << "Ann" << false;
        QTest::newRow("blank keeps the earlier name") << " \u3000 " << "-" << false;
        QTest::newRow("opted out sends nothing") << "太郎" << "太郎" << true;
    }
    void completeOnboarding()
    {
        QFETCH(QString, typed);
        QFETCH(QString, storedName);
        QFETCH(bool, optedOut);
        OnboardingFixture f;
        f.storage.manager().settings().set(QStringLiteral("onboarding.userName"), QStringLiteral("Earlier"));
        f.analytics->setOptedOut(optedOut);
        f.analyticsClient.events.clear();
        auto vm = f.vm();
        vm->setCurrentStep(Step::done);
        vm->setUserName(typed);
        LogCapture log(kCategory);
        vm->completeOnboarding();
        QCOMPARE(f.setting(QStringLiteral("onboarding.completed")), std::optional<QString>(QStringLiteral("true")));
        QCOMPARE(f.setting(QStringLiteral("onboarding.userName")).value_or(QString()),
            storedName == QLatin1String("-") ? QStringLiteral("Earlier") : storedName);
        QCOMPARE(vm->currentStep(), Step::done);
        QVERIFY(log.messages(kCategory).contains(
            QStringLiteral("Onboarding completed for user: %1").arg(storedName == QLatin1String("-") ? QString() : storedName)));
        QCOMPARE(f.analyticsClient.events,
            optedOut ? QStringList() : QStringList {QStringLiteral("onboarding.completed")});
    }

    // Writes that fail are logged as warnings; the event still goes out.
    void completeOnboardingWithFailingWrites()
    {
        OnboardingFixture f;
        f.analyticsClient.events.clear();
        f.failInserts(QStringLiteral("settings"));
        auto vm = f.vm();
        vm->setUserName(QStringLiteral("Ann"));
        LogCapture log(kCategory);
        vm->completeOnboarding();
        QVERIFY(!f.setting(QStringLiteral("onboarding.completed")));
        int warnings = 0;
        for (const LogCapture::Entry &entry : log.entries())
            warnings += entry.type == QtWarningMsg && entry.message.startsWith(QStringLiteral("Failed to save"));
        QCOMPARE(warnings, 2);
        QCOMPARE(f.analyticsClient.events, QStringList {QStringLiteral("onboarding.completed")});
    }

    // --- Quick start ------------------------------------------------------------------------

    // Three different names (never the user's), presets and avatars, each a full new agent.
    void quickStartDraw()
    {
        OnboardingFixture f;
        auto vm = f.vm();
        vm->setUserName(QStringLiteral("  aLiCe "));
        QSet<QString> names;
        for (int round = 0; round < 20; ++round) {
            vm->startQuickStart();
            const QList<Agent> candidates = vm->quickStartCandidates();
            QCOMPARE(candidates.size(), 3);
            QSet<QString> round_names, presets, avatars, ids;
            for (const Agent &agent : candidates) {
                round_names.insert(agent.name);
                presets.insert(agent.presetId.value_or(QString()));
                avatars.insert(agent.avatar.source().value);
                ids.insert(agent.id);
                const std::optional<TraitPreset> preset = PersonaPresets::find(*agent.presetId);
                QVERIFY(preset);
                QCOMPARE(agent.persona, preset->persona);
                QCOMPARE(agent.traits, preset->traits);
                QCOMPARE(agent.personaName, preset->label);
                QVERIFY(agent.avatar.isPreset());
                QCOMPARE(agent.connector, QStringLiteral("claude")); // nothing stored: the fallback
                QVERIFY(!agent.model);
                QVERIFY(!agent.isFacilitator && agent.memoryEnabled && !agent.introduction);
                QCOMPARE(agent.createdAt, QStringLiteral("2026-01-01T00:00:00Z"));
            }
            QCOMPARE(round_names.size(), 3);
            QCOMPARE(presets.size(), 3);
            QCOMPARE(avatars.size(), 3);
            QCOMPARE(ids.size(), 3);
            names += round_names;
        }
        QVERIFY(!names.contains(QStringLiteral("Alice")));
        QVERIFY(names.size() > 10);
        QCOMPARE(f.count(QStringLiteral("agents")), 0);
    }

    void quickStartConnectors_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("signedIn");
        QTest::addColumn<QStringList>("expected"); // the three candidates' connectors, "x=y" same
        QTest::addColumn<QStringList>("models");
        QTest::newRow("none usable") << QStringList {QStringLiteral("codex")} << QStringList {}
                                     << QStringList {"claude", "claude", "claude"} << QStringList {"", "", ""};
        QTest::newRow("one api with built-in models")
            << QStringList {QStringLiteral("claude-api")} << QStringList {}
            << QStringList {"claude-api", "claude-api", "claude-api"}
            << QStringList {"first", "first", "first"};
        QTest::newRow("local server without models")
            << QStringList {QStringLiteral("ollama")} << QStringList {} << QStringList {"ollama", "ollama", "ollama"}
            << QStringList {"", "", ""};
        QTest::newRow("codex once signed in") << QStringList {QStringLiteral("codex")} << QStringList {"codex"}
                                              << QStringList {"codex", "codex", "codex"}
                                              << QStringList {"", "", ""};
    }
    void quickStartConnectors()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, signedIn);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, models);
        OnboardingFixture f;
        for (const QString &command : stored)
            f.store(command.contains(QLatin1Char('-')) || command == QLatin1String("ollama")
                    ? AgentWizardFixture::api(command, command == QLatin1String("claude-api")
                              ? APIConnectorType::anthropic
                              : APIConnectorType::openaiCompatible)
                    : AgentWizardFixture::tool(command));
        auto vm = f.vm();
        ConnectorAuthStatuses statuses;
        for (const QString &command : signedIn)
            statuses.insert(command, ConnectorAuthStatus::authenticated());
        vm->setConnectorAuthStatuses(statuses);
        vm->startQuickStart();
        for (int i = 0; i < 3; ++i) {
            const Agent &agent = vm->quickStartCandidates().at(i);
            QCOMPARE(agent.connector, expected.at(i));
            const QString model = models.at(i) == QLatin1String("first")
                ? Connector::defaultModels(agent.connector).first().id
                : models.at(i);
            QCOMPARE(agent.model.value_or(QString()), model);
        }
    }

    // With two usable connectors the first and third candidates share one.
    void quickStartTwoConnectors()
    {
        OnboardingFixture f;
        f.store(AgentWizardFixture::tool(QStringLiteral("claude")));
        f.store(AgentWizardFixture::api(QStringLiteral("ollama")));
        auto vm = f.vm();
        QSet<QString> firsts;
        for (int round = 0; round < 12; ++round) {
            vm->startQuickStart();
            const QList<Agent> &c = vm->quickStartCandidates();
            QCOMPARE(c.at(0).connector, c.at(2).connector);
            QVERIFY(c.at(1).connector != c.at(0).connector);
            firsts.insert(c.at(0).connector);
        }
        QCOMPARE(firsts.size(), 2); // shuffled, not in stored order
    }

    // Accepting stores the three agents with their introductions, then the session with all of
    // them, the first as facilitator, and ends at done.
    void quickStartCreation()
    {
        OnboardingFixture f;
        f.store(AgentWizardFixture::tool(QStringLiteral("claude")));
        f.scripted->answer(QStringLiteral("claude/default"), QStringLiteral("こんにちは"));
        auto vm = f.vm();
        vm->setUserName(QStringLiteral(" Ann "));
        vm->startQuickStart();
        const QList<Agent> candidates = vm->quickStartCandidates();
        QSignalSpy current(vm.get(), &OnboardingWizardViewModel::introGenerationCurrentChanged);
        QList<Step> steps;
        connect(vm.get(), &OnboardingWizardViewModel::currentStepChanged, this,
            [&] { steps.append(vm->currentStep()); });
        vm->setCurrentStep(Step::quickStartReview);
        vm->goNext();
        QTRY_COMPARE(vm->currentStep(), Step::done);
        QCOMPARE(steps, (QList<Step> {Step::quickStartReview, Step::quickStartProgress, Step::done}));

        QVERIFY(vm->quickStartAgentsCreated());
        QVERIFY(vm->quickStartSessionCreated());
        QCOMPARE(vm->introGenerationTotal(), 3);
        QCOMPARE(vm->introGenerationCurrent(), 3);
        QCOMPARE(current.count(), 3);
        QVERIFY(vm->introGenerationErrors().isEmpty());
        QCOMPARE(f.scripted->asked.size(), 3); // one at a time, one each
        const QList<Agent> stored = f.storage.manager().agents().fetchAll();
        QCOMPARE(stored.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(vm->createdAgents().at(i).id, candidates.at(i).id);
            QCOMPARE(vm->createdAgents().at(i).introduction, std::optional<QString>(QStringLiteral("こんにちは")));
        }
        for (const Agent &agent : stored)
            QCOMPARE(agent.introduction, std::optional<QString>(QStringLiteral("こんにちは")));

        const std::optional<Session> session = f.storage.manager().sessions().getSession(*vm->createdSessionId());
        QVERIFY(session);
        QCOMPARE(session->title, QStringLiteral("はじめてのチャット"));
        QCOMPARE(*vm->createdSessionTitle(), session->title);
        QCOMPARE(session->userName, QStringLiteral(" Ann "));
        QCOMPARE(session->purpose, SessionPurpose::FreeChat);
        QCOMPARE(session->conversationStyle, ConversationStyle::Normal);
        QVERIFY(session->description.isEmpty());
        const auto members = f.storage.db().query(
            QStringLiteral("SELECT agent_id, is_facilitator FROM session_agents WHERE session_id = ? ORDER BY rowid"),
            {SQLiteValue::text(*vm->createdSessionId())});
        QCOMPARE(members.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(members.at(i).value(QStringLiteral("agent_id")).asText(), std::optional<QString>(candidates.at(i).id));
            QCOMPARE(members.at(i).value(QStringLiteral("is_facilitator")).asInteger(), std::optional<qint64>(i == 0));
        }
    }

    // A failed introduction is recorded by agent id; a failed insert leaves the agent out; the
    // first kept agent still leads the session.
    void quickStartFailures()
    {
        OnboardingFixture f;
        f.store(AgentWizardFixture::tool(QStringLiteral("claude")));
        auto vm = f.vm(true); // introductions wait for the test
        vm->startQuickStart();
        const QList<Agent> candidates = vm->quickStartCandidates();
        // The second candidate's id is taken already: its insert fails.
        f.storage.addAgent(candidates.at(1).id, QStringLiteral("Squatter"), QStringLiteral("2025-01-01"));
        LogCapture log(kCategory);
        vm->startQuickStartCreation();
        QTRY_COMPARE(f.generator->agents.size(), 1);
        QCOMPARE(vm->createdAgents().size(), 2);
        QCOMPARE(vm->introGenerationTotal(), 2);
        QCOMPARE(vm->introGenerationCurrent(), 0);
        // The agents' tool is the only connector: one attempt each.
        f.generator->fail(0, QStringLiteral("boom"));
        QTRY_COMPARE(vm->introGenerationCurrent(), 1);
        QCOMPARE(vm->introGenerationErrors().value(candidates.at(0).id), QStringLiteral("All retry attempts failed"));
        QTRY_COMPARE(f.generator->agents.size(), 2);
        f.generator->resolve(1, QStringLiteral("やあ"));
        QTRY_COMPARE(vm->currentStep(), Step::done);
        QVERIFY(log.messages(kCategory).filter(QStringLiteral("Failed to create quick-start agent: ")).size() == 1);
        QCOMPARE(vm->createdAgents().at(1).introduction, std::optional<QString>(QStringLiteral("やあ")));
        QVERIFY(!vm->createdAgents().at(0).introduction);
        const auto facilitator = f.storage.db().queryFirst(
            QStringLiteral("SELECT agent_id FROM session_agents WHERE is_facilitator = 1"));
        QCOMPARE(facilitator->value(QStringLiteral("agent_id")).asText(), std::optional<QString>(candidates.at(0).id));
    }

    // A failed write of the introduction is logged as a warning; the list shows the new record.
    void quickStartIntroductionNotStored()
    {
        OnboardingFixture f;
        f.store(AgentWizardFixture::tool(QStringLiteral("claude")));
        f.scripted->answer(QStringLiteral("claude/default"), QStringLiteral("hi"));
        f.storage.db().execute(QStringLiteral(
            "CREATE TRIGGER keep_agents BEFORE UPDATE ON agents BEGIN SELECT RAISE(ABORT, 'kept'); END"));
        auto vm = f.vm();
        vm->startQuickStart();
        LogCapture log(kCategory);
        vm->startQuickStartCreation();
        QTRY_COMPARE(vm->currentStep(), Step::done);
        QCOMPARE(vm->createdAgents().first().introduction, std::optional<QString>(QStringLiteral("hi")));
        QVERIFY(!f.storage.manager().agents().fetchAll().first().introduction);
        int warnings = 0;
        for (const LogCapture::Entry &entry : log.entries())
            warnings += entry.type == QtWarningMsg && entry.message.startsWith(QStringLiteral("Failed to update quick-start agent: "));
        QCOMPARE(warnings, 3);
        QVERIFY(vm->quickStartSessionCreated());
    }

    // Every insert failing: no introduction, a session without members, done.
    void quickStartWithNoAgentStored()
    {
        OnboardingFixture f;
        f.failInserts(QStringLiteral("agents"));
        auto vm = f.vm();
        vm->startQuickStart();
        vm->startQuickStartCreation();
        QTRY_COMPARE(vm->currentStep(), Step::done);
        QVERIFY(f.scripted->asked.isEmpty());
        QCOMPARE(vm->introGenerationTotal(), 0);
        QVERIFY(vm->createdSessionId());
        QCOMPARE(f.count(QStringLiteral("sessions")), 1);
        QCOMPARE(f.count(QStringLiteral("session_agents")), 0);
    }

    // A member insert failing rolls the session back: no half-made session, the agents stay.
    void quickStartSessionIsOneTransaction()
    {
        OnboardingFixture f;
        f.scripted->answer(QStringLiteral("claude/default"), QStringLiteral("hi"));
        f.failInserts(QStringLiteral("session_agents"));
        auto vm = f.vm();
        vm->startQuickStart();
        LogCapture log(kCategory);
        vm->startQuickStartCreation();
        QTRY_COMPARE(vm->currentStep(), Step::done);
        QCOMPARE(f.count(QStringLiteral("sessions")), 0);
        QCOMPARE(f.count(QStringLiteral("agents")), 3);
        QVERIFY(!vm->createdSessionId());
        QVERIFY(!vm->createdSessionTitle());
        QVERIFY(!vm->quickStartSessionCreated());
        const QStringList failures = log.messages(kCategory).filter(QStringLiteral("Failed to create quick-start session: "));
        QCOMPARE(failures.size(), 1);
        QVERIFY(failures.first().contains(QStringLiteral("refused by test")));
    }

    // --- Manual path ------------------------------------------------------------------------

    // The wizard gets snapshots of what the onboarding knows, a name and avatar not yet used,
    // and the first usable detected connector.
    void startAgentCreationHandsOverWhatIsKnown()
    {
        OnboardingFixture f;
        f.storage.addAgent(QStringLiteral("OLD"), QStringLiteral("Stored"), QStringLiteral("2025-01-01"));
        auto vm = f.vm();
        const Connector codex = AgentWizardFixture::tool(QStringLiteral("codex"));
        const Connector ollama = AgentWizardFixture::api(QStringLiteral("ollama"));
        vm->setDetectedConnectors({codex, ollama});
        vm->setDetectionResults({{QStringLiteral("codex"), QStringLiteral("Codex CLI"), DetectionStatus::found(codex)}});
        vm->setConnectorAuthStatuses({{QStringLiteral("codex"), ConnectorAuthStatus::notAuthenticated()}});
        QList<Agent> created;
        QSet<QString> usedNames, usedAvatars;
        for (const AgentAvatar::Preset &preset : AgentAvatar::presets()) {
            if (created.size() == 11)
                break;
            created.append(agentNamed(QStringLiteral("C%1").arg(created.size()), AgentNamePool::english().at(created.size()), preset.name));
            usedNames.insert(created.last().name);
            usedAvatars.insert(preset.name);
        }
        vm->setCreatedAgents(created);
        for (int round = 0; round < 5; ++round) {
            vm->startAgentCreation();
            AgentCreationWizardViewModel *wizard = vm->agentWizardVM();
            QVERIFY(wizard);
            QCOMPARE(vm->currentStep(), Step::agentCreation);
            QCOMPARE(wizard->detectedConnectors(), vm->detectedConnectors());
            QCOMPARE(wizard->detectionResults(), vm->detectionResults());
            QCOMPARE(wizard->connectorAuthStatuses(), vm->connectorAuthStatuses());
            QVERIFY(wizard->existingAgentNames().contains(QStringLiteral("stored")));
            QVERIFY(!usedNames.contains(wizard->name()));
            // Eleven presets are used: the twelfth is the only choice.
            QVERIFY(!usedAvatars.contains(wizard->avatar().source().value));
            // codex is not signed in: the local server is the first usable.
            QCOMPARE(wizard->connector(), QStringLiteral("ollama"));
        }
        // Later detection results reach neither this wizard nor its rows.
        AgentCreationWizardViewModel *wizard = vm->agentWizardVM();
        vm->setDetectedConnectors({});
        QCOMPARE(wizard->detectedConnectors().size(), 2);
    }

    void startAgentCreationKeepsTheDefaultWhenNothingIsUsable()
    {
        OnboardingFixture f;
        auto vm = f.vm();
        vm->setDetectedConnectors({AgentWizardFixture::tool(QStringLiteral("codex"))});
        vm->startAgentCreation();
        QCOMPARE(vm->agentWizardVM()->connector(), QStringLiteral("claude"));
    }

    void completingAndCancellingTheWizard()
    {
        OnboardingFixture f;
        auto vm = f.vm();
        vm->startAgentCreation();
        QSignalSpy wizards(vm.get(), &OnboardingWizardViewModel::agentWizardVMChanged);
        vm->addCreatedAgent(agentNamed(QStringLiteral("A1"), QStringLiteral("Ann")));
        QCOMPARE(vm->currentStep(), Step::agentReview);
        QVERIFY(!vm->agentWizardVM());
        QCOMPARE(wizards.count(), 1);
        QCOMPARE(vm->createdAgents().size(), 1);
        vm->startAgentCreation();
        vm->goBack();
        QCOMPARE(vm->currentStep(), Step::agentReview);
        QCOMPARE(vm->createdAgents().size(), 1);
    }

    void manualSession_data()
    {
        QTest::addColumn<QString>("typedTitle");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("purpose");
        QTest::addColumn<int>("agents");
        QTest::newRow("trimmed title, three members") << "  計画会議 " << "計画会議" << int(SessionPurpose::Discussion) << 3;
        QTest::newRow("blank title") << " \u3000 " << "新しいチャット" << int(SessionPurpose::FreeChat) << 1;
        QTest::newRow("custom purpose, nobody") << "" << "新しいチャット" << int(SessionPurpose::Custom) << 0;
    }
    void manualSession()
    {
        QFETCH(QString, typedTitle);
        QFETCH(QString, title);
        QFETCH(int, purpose);
        QFETCH(int, agents);
        OnboardingFixture f;
        auto vm = f.vm();
        vm->setUserName(QStringLiteral(" Ann"));
        QList<Agent> created;
        // Created in the order C, A, B (ids): the member rows keep that order.
        const QStringList ids {QStringLiteral("C3"), QStringLiteral("A1"), QStringLiteral("B2")};
        for (int i = 0; i < agents; ++i)
            created.append(f.storage.addAgent(ids.at(i), ids.at(i), QStringLiteral("2026-01-0%1").arg(i + 1)));
        vm->setCreatedAgents(created);
        vm->setManualSessionTitle(typedTitle);
        vm->setManualSessionPurpose(SessionPurpose::Value(purpose));
        vm->setCurrentStep(Step::session);
        vm->goNext();
        QCOMPARE(vm->currentStep(), Step::done);
        QCOMPARE(vm->createdSessionTitle().value_or(QString()), title);
        const auto row = f.storage.db().queryFirst(QStringLiteral("SELECT * FROM sessions WHERE id = ?"),
            {SQLiteValue::text(vm->createdSessionId().value_or(QString()))});
        QVERIFY(row);
        QCOMPARE(row->value(QStringLiteral("title")).asText(), std::optional<QString>(title));
        QCOMPARE(row->value(QStringLiteral("user_name")).asText(), std::optional<QString>(QStringLiteral(" Ann")));
        QCOMPARE(row->value(QStringLiteral("purpose")).asText(),
            std::optional<QString>(SessionPurpose(SessionPurpose::Value(purpose)).rawValue()));
        QCOMPARE(f.count(QStringLiteral("session_settings")), 0);
        const auto members = f.storage.db().query(
            QStringLiteral("SELECT agent_id, is_facilitator FROM session_agents ORDER BY rowid"));
        QCOMPARE(members.size(), qsizetype(agents));
        for (int i = 0; i < agents; ++i) {
            QCOMPARE(members.at(i).value(QStringLiteral("agent_id")).asText(), std::optional<QString>(ids.at(i)));
            QCOMPARE(members.at(i).value(QStringLiteral("is_facilitator")).asInteger(), std::optional<qint64>(i == 0));
        }
    }

    void manualSessionFailureLeavesNoSession()
    {
        OnboardingFixture f;
        auto vm = f.vm();
        vm->setCreatedAgents({f.storage.addAgent(QStringLiteral("A1"), QStringLiteral("Ann"), QStringLiteral("2026"))});
        f.failInserts(QStringLiteral("session_agents"));
        LogCapture log(kCategory);
        vm->setCurrentStep(Step::session);
        vm->goNext();
        QCOMPARE(vm->currentStep(), Step::done);
        QVERIFY(!vm->createdSessionId());
        QCOMPARE(f.count(QStringLiteral("sessions")), 0);
        QCOMPARE(log.messages(kCategory).filter(QStringLiteral("Failed to create manual session: ")).size(), 1);
    }

    // Removing deletes the stored agent and its row; when the delete fails the agent is still
    // stored, so it stays listed, and the failure is logged.
    void removeCreatedAgent()
    {
        OnboardingFixture f;
        auto vm = f.vm();
        const Agent a = f.storage.addAgent(QStringLiteral("A1"), QStringLiteral("Ann"), QStringLiteral("2026-01-01"));
        const Agent b = f.storage.addAgent(QStringLiteral("B2"), QStringLiteral("Bob"), QStringLiteral("2026-01-02"));
        vm->setCreatedAgents({a, b});
        vm->removeCreatedAgent(2);
        QCOMPARE(vm->createdAgents().size(), 2);
        vm->removeCreatedAgent(0);
        QCOMPARE(vm->createdAgents(), QList<Agent> {b});
        QCOMPARE(f.count(QStringLiteral("agents")), 1);

        f.storage.db().execute(QStringLiteral(
            "CREATE TRIGGER keep_agents BEFORE DELETE ON agents BEGIN SELECT RAISE(ABORT, 'kept'); END"));
        LogCapture log(kCategory);
        vm->removeCreatedAgent(0);
        QCOMPARE(vm->createdAgents(), QList<Agent> {b});
        QCOMPARE(f.count(QStringLiteral("agents")), 1);
        const QStringList failures = log.messages(kCategory).filter(QStringLiteral("Failed to delete agent: "));
        QCOMPARE(failures.size(), 1);
        QVERIFY(failures.first().contains(QStringLiteral("kept")));
    }

    // The pool follows the first preferred language.
    void namePool_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QString>("first");
        QTest::newRow("ja_JP") << QStringList {"ja_JP.UTF-8"} << "アリス";
        QTest::newRow("ja before en") << QStringList {"ja", "en_US"} << "アリス";
        QTest::newRow("en before ja") << QStringList {"en-GB", "ja"} << "Alice";
        QTest::newRow("C") << QStringList {"C"} << "Alice";
        QTest::newRow("POSIX") << QStringList {"POSIX"} << "Alice";
        QTest::newRow("German") << QStringList {"de_DE"} << "Alice";
    }
    void namePool()
    {
        QFETCH(QStringList, languages);
        QFETCH(QString, first);
        const QLocale locale = AgentNamePool::localeFor(SystemLanguage(languages, QLocale::c()));
        QCOMPARE(OnboardingWizardViewModel::agentNamePool(locale).first(), first);
        QCOMPARE(OnboardingWizardViewModel::agentNamePool(locale).size(), 30);
    }
};

QTEST_GUILESS_MAIN(TestOnboardingWizardViewModel)
#include "tst_OnboardingWizardViewModel.moc"
