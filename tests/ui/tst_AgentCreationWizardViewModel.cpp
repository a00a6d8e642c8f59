/*
 * Unit tests drive the agent-creation wizard view model through AgentWizardFixture, which supplies
 * storage, a scripted random source, a tool and server probe, a terminal opener and an
 * introduction generator. The helpers in the anonymous namespace build a one-trait selection, read
 * back detection kinds and connector commands, and offer connectors the way the sheet does. The
 * tests cover the canProceed gate of each step, step navigation, storing the built agent, name and
 * avatar draws, presets, signal emission, staged connector detection and its default choice,
 * sign-in states, and introduction generation, including stale and orphaned runs. Asynchronous
 * results are awaited with QTRY_ macros after a fake has been told to answer.
 */
#include "model/AgentNamePool.h"
#include "model/PersonaPresets.h"
#include "storage/AgentRepository.h"
#include "storage/SQLiteDatabase.h"
#include "storage/SettingsRepository.h"
#include "support/LogCapture.h"
#include "ui/AgentWizardFixture.h"

#include <QSignalSpy>
#include <QTest>

using Step = AgentCreationWizardViewModel::Step;
using Kind = DetectionStatus::Kind;

namespace {

// Gives a selection with only the tone set. The gate tests use it for "some trait set", and use a
// default TraitSelection for "every trait unset".
TraitSelection oneTrait()
{
    TraitSelection traits;
    traits.tone = ToneTrait::frank;
    return traits;
}

// Keeps row order, so one QCOMPARE checks the whole state of a detection, including rows still
// pending.
QList<Kind> kinds(const AgentCreationWizardViewModel &wizard)
{
    QList<Kind> out;
    for (const ConnectorDetectionResult &row : wizard.detectionResults())
        out.append(row.status.kind());
    return out;
}

// Turns connectors into their commands in order, so tests can compare the offer order as a plain
// string list.
QStringList commands(const QList<Connector> &connectors)
{
    QStringList out;
    for (const Connector &connector : connectors)
        out.append(connector.command);
    return out;
}

// Offers `connectors` as the sheet does: each with a found row.
void offer(AgentCreationWizardViewModel &wizard, const QList<Connector> &connectors)
{
    QList<ConnectorDetectionResult> rows;
    // The command serves as both the row id and the display name.
    for (const Connector &connector : connectors)
        rows.append({connector.command, connector.command, DetectionStatus::found(connector)});
    // Sets the offered list first and then the result rows. These are separate properties with
    // separate change signals, as settersNotifyOnlyOnAChangeButTheListsAlways shows.
    wizard.setDetectedConnectors(connectors);
    wizard.setDetectionResults(rows);
}

} // namespace

// Each slot builds its own fixture, so no storage, probe or generator state carries over between
// tests. Each data-driven slot has a _data slot that QTest runs first to build its rows.
class TestAgentCreationWizardViewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A fresh wizard has the name step, the claude connector, the robot avatar and the default
    // codex and gemini modes. Its gate is closed because the name is empty.
    void newWizardStartsEmptyAtTheNameStep()
    {
        AgentWizardFixture f;
        auto wizard = f.wizard();
        QCOMPARE(wizard->currentStep(), Step::name);
        QCOMPARE(wizard->connector(), QStringLiteral("claude"));
        QCOMPARE(wizard->avatar(), AgentAvatar::preset(QStringLiteral("robot")));
        QCOMPARE(wizard->codexSandboxMode(), QStringLiteral("workspace-write"));
        QCOMPARE(wizard->geminiApprovalMode(), QStringLiteral("yolo"));
        QVERIFY(!wizard->canProceed());
        // There are seven steps, so the valid raw values run from 0 to 6. Values outside that
        // range on either side give an empty optional, not a clamped step.
        QCOMPARE(AgentCreationWizardViewModel::allSteps().size(), 7);
        QCOMPARE(AgentCreationWizardViewModel::stepFromRawValue(6), Step::completion);
        QVERIFY(!AgentCreationWizardViewModel::stepFromRawValue(7));
        QVERIFY(!AgentCreationWizardViewModel::stepFromRawValue(-1));
    }

    // Each row sets one step and only the entries its gate reads. The expected result is in
    // "passes".
    void gateOfEachStep_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("persona"); // "preset", "custom:<name>|<text>" or "none"
        QTest::addColumn<bool>("traits");
        QTest::addColumn<QStringList>("offered"); // commands; "*-api" ones are API connectors
        QTest::addColumn<QString>("connector");
        QTest::addColumn<bool>("intro");
        QTest::addColumn<bool>("passes");

        const QStringList none;
        // The lambda returns QTestData& so a row can chain its << values.
        const auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };
        row("name empty") << int(Step::name) << ""
                          << "none" << false << none << "claude" << false << false;
        // Contains an ideographic space and a newline. The name gate must trim Unicode whitespace,
        // not just ASCII spaces.
        row("name blank") << int(Step::name) << " \u3000\n"
                          << "none" << false << none << "claude" << false << false;
        // "alice" is stored by gateOfEachStep. The match still holds after trimming and case
        // folding.
        row("name of a stored agent, other case and spaces")
            << int(Step::name) << "  ALICE\n"
            << "none" << false << none << "claude" << false << false;
        // The stored name is the precomposed e-acute. This row spells the same name with a
        // combining accent, so the duplicate check must compare normalized forms.
        row("name of a stored agent in another normal form")
            << int(Step::name) << "Cafe\u0301"
            << "none" << false << none << "claude" << false << false;
        row("name free") << int(Step::name) << "Alicia"
                         << "none" << false << none << "claude" << false << true;
        // The avatar, advanced and completion steps have nothing to gate on, so they pass with
        // every entry empty.
        row("avatar") << int(Step::avatar) << ""
                      << "none" << false << none << "claude" << false << true;
        row("preset with a trait") << int(Step::personality) << ""
                                   << "preset" << true << none << "claude" << false << true;
        // A preset is applied, but the traits column then clears every trait. A persona alone is
        // not enough; at least one trait must be set.
        row("preset, every trait unset") << int(Step::personality) << ""
                                         << "preset" << false << none << "claude" << false << false;
        row("nothing chosen, a trait set") << int(Step::personality) << ""
                                           << "none" << true << none << "claude" << false << false;
        // A custom persona passes only with non-blank text and at least one trait, as the next two
        // rows show by dropping each in turn.
        row("custom, name and text") << int(Step::personality) << ""
                                     << "custom:詩人|言葉を紡ぐ" << true << none << "claude" << false << true;
        row("custom, blank text") << int(Step::personality) << ""
                                  << "custom:詩人| \n"
                                  << true << none << "claude" << false << false;
        row("custom, no trait") << int(Step::personality) << ""
                                << "custom:詩人|言葉" << false << none << "claude" << false << false;
        // With nothing offered, the default connector fails, so the connector must be among the
        // offered ones.
        row("nothing offered, fallback claude") << int(Step::connector) << ""
                                                << "none" << false << none << "claude" << false << false;
        row("claude offered and chosen")
            << int(Step::connector) << ""
            << "none" << false << QStringList {"claude"} << "claude" << false << true;
        // Mended: a usable offer elsewhere no longer lets the fallback through.
        row("fallback claude beside an offered server")
            << int(Step::connector) << ""
            << "none" << false << QStringList {"ollama-api"} << "claude" << false << false;
        // gemini is offered but has no sign-in, and an unauthenticated tool keeps the gate closed.
        row("gemini chosen, not signed in")
            << int(Step::connector) << ""
            << "none" << false << QStringList {"claude", "gemini"} << "gemini" << false << false;
        // An API connector passes with no sign-in at all.
        row("API connector chosen") << int(Step::connector) << ""
                                    << "none" << false << QStringList {"ollama-api"} << "ollama-api" << false
                                    << true;
        row("advanced") << int(Step::advanced) << ""
                        << "none" << false << none << "claude" << false << true;
        // The generating step opens only once an introduction text exists.
        row("generating without text") << int(Step::generating) << ""
                                       << "none" << false << none << "claude" << false << false;
        row("generating with text") << int(Step::generating) << ""
                                    << "none" << false << none << "claude" << true << true;
        row("completion") << int(Step::completion) << ""
                          << "none" << false << none << "claude" << false << true;
    }
    // Stores "alice" and a precomposed "Café", then applies the row's columns in a fixed order so
    // later setters override earlier ones.
    void gateOfEachStep()
    {
        QFETCH(int, step);
        QFETCH(QString, name);
        QFETCH(QString, persona);
        QFETCH(bool, traits);
        QFETCH(QStringList, offered);
        QFETCH(QString, connector);
        QFETCH(bool, intro);
        QFETCH(bool, passes);
        AgentWizardFixture f;
        f.storage.addAgent(
            QStringLiteral("A1"), QStringLiteral("alice"), QStringLiteral("2026-01-01T00:00:00Z"));
        f.storage.addAgent(
            QStringLiteral("A2"), QStringLiteral("Caf\u00e9"), QStringLiteral("2026-01-02T00:00:00Z"));
        auto wizard = f.wizard();
        // Must run before the gate is read. Without it the rows about stored names would pass as
        // free names.
        wizard->loadExistingAgentNames();
        // The step column is an int because the row data is built with int(Step); here it is
        // converted back.
        wizard->setCurrentStep(Step(step));
        wizard->setName(name);
        if (persona == QLatin1String("preset")) {
            wizard->applyPreset(PersonaPresets::all().first());
        } else if (persona.startsWith(QLatin1String("custom:"))) {
            // mid(7) skips the seven characters of "custom:". Splitting at '|' then gives the
            // persona name and the text, for example "詩人" and "言葉".
            const QStringList parts = persona.mid(7).split(QLatin1Char('|'));
            wizard->setIsCustomPersona(true);
            wizard->setPersonaName(parts.at(0));
            wizard->setPersona(parts.at(1));
        }
        // Runs after applyPreset, which sets the preset's traits. A preset row with traits false
        // therefore ends with every trait unset.
        wizard->setTraits(traits ? oneTrait() : TraitSelection());
        QList<Connector> connectors;
        for (const QString &command : offered)
            connectors.append(command.endsWith(QLatin1String("-api")) ? AgentWizardFixture::api(command)
                                                                      : AgentWizardFixture::tool(command));
        offer(*wizard, connectors);
        // The connector is set after the offer so the gate sees the offered list.
        wizard->setConnector(connector);
        if (intro)
            wizard->setGeneratedIntro(QStringLiteral("こんにちは"));
        QCOMPARE(wizard->canProceed(), passes);
    }

    // goNext is not gated by canProceed: the walk leaves the name step with an empty name. It
    // stops at advanced because the next step from there starts generation.
    void stepsMoveOneAtATime()
    {
        AgentWizardFixture f;
        auto wizard = f.wizard();
        // Going back from the first step is a no-op.
        wizard->goBack();
        QCOMPARE(wizard->currentStep(), Step::name);
        const QList<Step> forward {Step::avatar, Step::personality, Step::connector, Step::advanced};
        for (Step expected : forward) {
            wizard->goNext();
            QCOMPARE(wizard->currentStep(), expected);
        }
        for (Step expected : {Step::connector, Step::personality, Step::avatar, Step::name}) {
            wizard->goBack();
            QCOMPARE(wizard->currentStep(), expected);
        }
        // Completion is terminal in both directions: goNext and goBack both leave the wizard
        // there.
        wizard->setCurrentStep(Step::completion);
        wizard->goNext();
        wizard->goBack();
        QCOMPARE(wizard->currentStep(), Step::completion);
    }

    // createAgent stores what buildAgent produces, with trimming applied only to certain fields,
    // and a second call stores nothing.
    void createStoresTheAgentAsBuiltOnce()
    {
        AgentWizardFixture f;
        auto wizard = f.wizard();
        wizard->setName(QStringLiteral("  Bob \n"));
        wizard->applyPreset(*PersonaPresets::find(QStringLiteral("tech-lead")));
        // The persona name is trimmed, including the ideographic space, while the persona text at
        // 205 is stored untrimmed.
        wizard->setPersonaName(QStringLiteral(" リード\u3000"));
        wizard->setPersona(QStringLiteral(" kept as typed "));
        wizard->setAvatar(AgentAvatar::preset(QStringLiteral("fox")));
        wizard->setConnector(QStringLiteral("codex"));
        // Empty model and effort strings are stored as absent values, which 231 and 232 check.
        wizard->setModel(QString());
        wizard->setEffort(QString());
        wizard->setCodexSandboxMode(QStringLiteral("read-only"));
        wizard->setWebSearchEnabled(true);
        wizard->setShowIntermediateMessages(true);
        wizard->setGeneratedIntro(QStringLiteral("はじめまして"));
        // A successful save must not emit saveErrorChanged; 239 checks the count.
        QSignalSpy saveErrors(wizard.get(), &AgentCreationWizardViewModel::saveErrorChanged);

        const std::optional<Agent> created = wizard->createAgent();
        QVERIFY(created);
        QVERIFY(wizard->hasCreatedAgent());
        QVERIFY(!wizard->createAgent()); // a second press stores nothing
        const QList<Agent> stored = f.storage.manager().agents().fetchAll();
        QCOMPARE(stored.size(), 1);
        const Agent &agent = stored.first();
        QCOMPARE(agent.id, created->id);
        QCOMPARE(agent.name, QStringLiteral("Bob"));
        QCOMPARE(agent.personaName, QStringLiteral("リード"));
        QCOMPARE(agent.persona, QStringLiteral(" kept as typed "));
        QCOMPARE(agent.presetId, QStringLiteral("tech-lead"));
        QCOMPARE(agent.traits, PersonaPresets::find(QStringLiteral("tech-lead"))->traits);
        QCOMPARE(agent.avatar, AgentAvatar::preset(QStringLiteral("fox")));
        QCOMPARE(agent.connector, QStringLiteral("codex"));
        QVERIFY(!agent.model);
        QVERIFY(!agent.effort);
        QCOMPARE(agent.codexSandboxMode, QStringLiteral("read-only"));
        // gemini's approval mode was never set, so the default from the fresh wizard is stored.
        QCOMPARE(agent.geminiApprovalMode, QStringLiteral("yolo"));
        QVERIFY(agent.webSearchEnabled && !agent.bashToolEnabled && agent.showIntermediateMessages);
        // Memory is on by default, and vacation, facilitator and bash tool are off.
        QVERIFY(agent.memoryEnabled && !agent.isOnVacation && !agent.isFacilitator);
        QCOMPARE(agent.introduction, QStringLiteral("はじめまして"));
        QCOMPARE(agent.createdAt, QStringLiteral("2026-01-01T00:00:00Z"));
        QCOMPARE(saveErrors.count(), 0);

        // Spaces in a model or effort go in as typed; every build has its own id.
        wizard->setModel(QStringLiteral(" "));
        wizard->setEffort(QStringLiteral("high"));
        // buildAgent stores nothing and makes a new id on each call, so only createAgent's
        // single-save guard stops duplicates.
        const Agent first = wizard->buildAgent();
        QCOMPARE(first.model, QStringLiteral(" "));
        QCOMPARE(first.effort, QStringLiteral("high"));
        QVERIFY(first.id != wizard->buildAgent().id);
    }

    // Dropping the agents table makes the insert fail. createAgent then returns nothing,
    // hasCreatedAgent stays false and saveError holds non-empty text.
    void failedCreateKeepsTheWizardAndSaysWhy()
    {
        AgentWizardFixture f;
        auto wizard = f.wizard();
        wizard->setName(QStringLiteral("Bob"));
        wizard->setCurrentStep(Step::completion);
        f.storage.db().execute(QStringLiteral("DROP TABLE agents"));
        QVERIFY(!wizard->createAgent());
        QVERIFY(!wizard->hasCreatedAgent());
        QVERIFY(wizard->saveError());
        QVERIFY(!wizard->saveError()->isEmpty());
        // The step is unchanged after the failure, so the user can press create again.
        QCOMPARE(wizard->currentStep(), Step::completion);
    }

    // Every English pool name except Ray and Sora is stored in upper case. The onboarding user
    // name "sora" is also treated as taken, which leaves Ray as the only free draw.
    void nameSuggestionsAvoidTakenNames()
    {
        AgentWizardFixture f;
        const QStringList &pool = AgentNamePool::english();
        int day = 0;
        for (const QString &name : pool) {
            if (name == QLatin1String("Ray") || name == QLatin1String("Sora"))
                continue;
            ++day;
            // Upper-casing the stored names checks that taken names are compared without regard to
            // case. Each agent gets its own id and timestamp second.
            f.storage.addAgent(QStringLiteral("A%1").arg(day), name.toUpper(),
                QStringLiteral("2026-01-01T00:00:%1Z").arg(day, 2, 10, QLatin1Char('0')));
        }
        f.storage.manager().settings().set(QStringLiteral("onboarding.userName"), QStringLiteral("sora"));
        auto wizard = f.wizard();
        wizard->loadExistingAgentNames();
        // Five draws, each giving Ray, show that taken names are never drawn while a free one
        // exists.
        for (int draw = 0; draw < 5; ++draw) {
            wizard->suggestRandomName();
            QCOMPARE(wizard->name(), QStringLiteral("Ray"));
        }
        // Every name taken (Ray by the caller): any pool name, even a stored one.
        f.random->pushRaw(3 + 30); // 30 names; smaller draws are rejected
        // The extra taken list, also compared without regard to case, takes Ray too. The wizard
        // then draws from the whole pool, and the pushed value lands on index 3, which is flagged
        // as a duplicate.
        wizard->suggestRandomName({QStringLiteral("RAY")});
        QCOMPARE(wizard->name(), pool.at(3));
        QVERIFY(wizard->isNameDuplicate());

        // The pool follows the locale.
        auto japanese = f.wizard(QLocale(QLocale::Japanese, QLocale::Japan));
        japanese->suggestRandomName();
        QVERIFY(AgentNamePool::japanese().contains(japanese->name()));
        // forLocale matches on the language alone, so a Japanese locale without a country still
        // gets the Japanese pool. The C locale gets the pool that starts with Alice.
        QCOMPARE(AgentNamePool::forLocale(QLocale(QLocale::Japanese)).first(), QStringLiteral("アリス"));
        QCOMPARE(AgentNamePool::forLocale(QLocale::c()).first(), QStringLiteral("Alice"));
    }

    // pickRandomAvatar skips the names it is given. If nothing is left, it picks among all
    // presets.
    void randomAvatarAvoidsTheGivenPresets()
    {
        AgentWizardFixture f;
        auto wizard = f.wizard();
        QSet<QString> allButOwl;
        for (const AgentAvatar::Preset &preset : AgentAvatar::presets()) {
            if (preset.name != QLatin1String("owl"))
                allButOwl.insert(preset.name);
        }
        // Only owl is left, so owl must be the result.
        wizard->pickRandomAvatar(allButOwl);
        QCOMPARE(wizard->avatar(), AgentAvatar::preset(QStringLiteral("owl")));
        allButOwl.insert(QStringLiteral("owl"));
        // Every preset is now excluded. The pushed raw value makes the fallback pick land on
        // preset index 2, which 311 checks.
        f.random->pushRaw(2 + 12);
        wizard->pickRandomAvatar(allButOwl);
        QCOMPARE(wizard->avatar(), AgentAvatar::preset(AgentAvatar::presets().at(2).name));
    }

    // Covers applying, clearing and randomizing presets and custom personas, and how each one
    // switches custom mode.
    void presetOperations()
    {
        AgentWizardFixture f;
        auto wizard = f.wizard();
        const TraitPreset preset = *PersonaPresets::find(QStringLiteral("careful-reviewer"));
        wizard->setIsCustomPersona(true);
        // Applying a preset copies its id, label, persona and traits and turns custom mode off,
        // even though it was on.
        wizard->applyPreset(preset);
        QCOMPARE(wizard->presetId(), preset.id);
        QCOMPARE(wizard->personaName(), preset.label);
        QCOMPARE(wizard->persona(), preset.persona);
        QCOMPARE(wizard->traits(), preset.traits);
        QVERIFY(!wizard->isCustomPersona());
        QCOMPARE(wizard->selectedPreset(), preset);

        // Clearing a preset removes the id and also empties the persona name, the text and every
        // trait.
        wizard->clearPreset();
        QVERIFY(!wizard->presetId() && !wizard->selectedPreset());
        QVERIFY(wizard->personaName().isEmpty() && wizard->persona().isEmpty() && !wizard->hasAnyTrait());

        // The pushed value makes the draw land on preset 4. applyRandomPreset returns that
        // preset's category.
        f.random->pushRaw(4 + 29);
        const std::optional<QString> category = wizard->applyRandomPreset();
        QCOMPARE(wizard->presetId(), PersonaPresets::all().at(4).id);
        QCOMPARE(category, PersonaPresets::all().at(4).category);

        // The pushed value picks sample persona 1. Randomizing drops any preset id, turns custom
        // mode on and copies the sample's name and text.
        f.random->pushRaw(1 + 5);
        wizard->randomizeCustomPersona();
        const AgentCreationWizardViewModel::SamplePersona &sample
            = AgentCreationWizardViewModel::samplePersonas().at(1);
        QVERIFY(!wizard->presetId());
        QVERIFY(wizard->isCustomPersona());
        QCOMPARE(wizard->personaName(), QStringLiteral("美食探究家"));
        QCOMPARE(wizard->persona(), sample.persona);
        // The sample sets seven traits, enough for the personality gate to open at 347.
        QCOMPARE(wizard->traits().setTraits().size(), 7);
        wizard->setCurrentStep(Step::personality);
        QVERIFY(wizard->canProceed());
    }

    // Scalar setters emit only when the value changes. setDetectedConnectors emits on every call,
    // even with an equal list.
    void settersNotifyOnlyOnAChangeButTheListsAlways()
    {
        AgentWizardFixture f;
        auto wizard = f.wizard();
        QSignalSpy names(wizard.get(), &AgentCreationWizardViewModel::nameChanged);
        QSignalSpy traits(wizard.get(), &AgentCreationWizardViewModel::traitsChanged);
        QSignalSpy avatars(wizard.get(), &AgentCreationWizardViewModel::avatarChanged);
        QSignalSpy statuses(wizard.get(), &AgentCreationWizardViewModel::connectorAuthStatusesChanged);
        QSignalSpy offers(wizard.get(), &AgentCreationWizardViewModel::detectedConnectorsChanged);
        QSignalSpy rows(wizard.get(), &AgentCreationWizardViewModel::detectionResultsChanged);
        wizard->setName(QStringLiteral("さくら"));
        wizard->setName(QStringLiteral("さくら"));
        wizard->setTraits(oneTrait());
        wizard->setTraits(oneTrait());
        // robot is already the default avatar, so this set emits nothing.
        wizard->setAvatar(AgentAvatar::preset(QStringLiteral("robot")));
        ConnectorAuthStatuses map {
            {QStringLiteral("gemini"), ConnectorAuthStatus::error(QStringLiteral("x"))}};
        wizard->setConnectorAuthStatuses(map);
        wizard->setConnectorAuthStatuses(map);
        wizard->setDetectedConnectors({});
        wizard->setDetectedConnectors({});
        // A single call changes nothing but still emits one detectionResultsChanged.
        wizard->setDetectionResults({});
        QCOMPARE(names.count(), 1);
        QCOMPARE(traits.count(), 1);
        QCOMPARE(avatars.count(), 0);
        QCOMPARE(statuses.count(), 1);
        QCOMPARE(offers.count(), 2);
        QCOMPARE(rows.count(), 1);
    }

    // Detection probes the three tools first and the local servers only after every tool has
    // answered. Each result is applied as it arrives, and only connectors stored in the connectors
    // table are offered.
    void detectionRunsThePhasesInTurnAndAppliesResultsAsTheyEnd()
    {
        AgentWizardFixture f;
        for (const QString &command : {QStringLiteral("claude"), QStringLiteral("codex")})
            f.store(AgentWizardFixture::tool(command, QStringLiteral("/stored/") + command));
        f.store(AgentWizardFixture::api(QStringLiteral("ollama")));
        f.store(AgentWizardFixture::api(QStringLiteral("claude-api"), APIConnectorType::anthropic));
        // Stored connectors have /stored/ paths, while the probe reports its own tool entries. Row
        // 0 later shows the probed path.
        f.probe->tools.insert(QStringLiteral("claude"), AgentWizardFixture::tool(QStringLiteral("claude")));
        // Installed, but not kept in the connectors table: not offered.
        f.probe->tools.insert(QStringLiteral("gemini"), AgentWizardFixture::tool(QStringLiteral("gemini")));
        f.probe->tools.insert(QStringLiteral("codex"), AgentWizardFixture::tool(QStringLiteral("codex")));
        // Both servers are probed, but only ollama is stored, so only ollama can be offered.
        f.probe->servers.insert(QStringLiteral("ollama"), 0);
        f.probe->servers.insert(QStringLiteral("lmstudio"), 3);
        auto wizard = f.wizard();
        // gemini is not stored, so detection must replace this choice with a usable one.
        wizard->setConnector(QStringLiteral("gemini"));

        wizard->startConnectorDetection();
        QVERIFY(wizard->isDetecting());
        // All three tools are probed at once. Their rows show detecting, and the two server rows
        // wait as pending.
        QCOMPARE(f.probe->calls, (QStringList {"claude", "gemini", "codex"}));
        QCOMPARE(kinds(*wizard),
            (QList<Kind> {Kind::detecting, Kind::detecting, Kind::detecting, Kind::pending, Kind::pending}));
        wizard->startConnectorDetection(); // ignored while running
        QCOMPARE(f.probe->calls.size(), 3);

        // Answers arrive out of order. The offer list grows in finish order, codex before claude,
        // not in probe order.
        f.probe->answer(QStringLiteral("codex"));
        QTRY_COMPARE(commands(wizard->detectedConnectors()), QStringList {"codex"});
        f.probe->answer(QStringLiteral("gemini"));
        QTRY_COMPARE(wizard->detectionResults().at(1).status.kind(), Kind::notFound);
        QCOMPARE(f.probe->calls.size(), 3); // no server before every tool has answered
        f.probe->answer(QStringLiteral("claude"));
        // Once claude, the last tool, answers, the two server probes start, bringing the call
        // count to five.
        QTRY_COMPARE(f.probe->calls.size(), 5);
        QCOMPARE(commands(wizard->detectedConnectors()), (QStringList {"codex", "claude"}));
        // What this detection found, not the stored row.
        QCOMPARE(
            wizard->detectionResults().at(0).status.connector()->path, QStringLiteral("/usr/bin/claude"));
        QCOMPARE(kinds(*wizard).mid(3), (QList<Kind> {Kind::detecting, Kind::detecting}));

        // lmstudio's row ends as notFound because it is not stored, even though the probe
        // answered.
        f.probe->answer(QStringLiteral("lmstudio")); // answers, but is not stored
        f.probe->answer(QStringLiteral("ollama"));
        QTRY_VERIFY(!wizard->isDetecting());
        // A sixth row is appended for the stored claude-api connector, which is found without
        // being probed.
        QCOMPARE(kinds(*wizard),
            (QList<Kind> {
                Kind::found, Kind::notFound, Kind::found, Kind::found, Kind::notFound, Kind::found}));
        const Connector &server = *wizard->detectionResults().at(3).status.connector();
        QCOMPARE(server.connectorType, ConnectorType::api);
        QCOMPARE(server.apiConnectorType, APIConnectorType::openaiCompatible);
        // A found local server becomes an OpenAI-compatible API connector whose base URL comes
        // from CLIDetector::localServers.
        QCOMPARE(server.apiBaseURL, CLIDetector::localServers(1, 2).first().baseURL);
        // The saved API connectors come last; the stored ollama is not added twice.
        QCOMPARE(commands(wizard->detectedConnectors()),
            (QStringList {"codex", "claude", "ollama", "claude-api"}));
        QCOMPARE(wizard->detectionResults().last().displayName, QStringLiteral("Claude API"));
        // codex is not signed in: the first usable one is chosen.
        QCOMPARE(wizard->connector(), QStringLiteral("claude"));
        // codex is offered but not signed in, so it is missing from the usable list. API
        // connectors need no sign-in.
        QCOMPARE(wizard->availableConnectors(), (QStringList {"claude", "ollama", "claude-api"}));
        QCOMPARE(wizard->connectorAuthStatuses().value(QStringLiteral("codex")),
            ConnectorAuthStatus::notAuthenticated());

        // With something on offer a later showing of the step starts nothing.
        f.probe->calls.clear();
        wizard->startConnectorDetection();
        QVERIFY(f.probe->calls.isEmpty());
    }

    // ollama is stored but the probe has no server entry for it. Its probed row ends as notFound,
    // and the stored API connector is still appended as found.
    void storedServerThatIsDownIsListedTwice()
    {
        AgentWizardFixture f;
        f.store(AgentWizardFixture::api(QStringLiteral("ollama")));
        auto wizard = f.wizard();
        wizard->startConnectorDetection();
        for (const QString &tool :
            {QStringLiteral("claude"), QStringLiteral("gemini"), QStringLiteral("codex")})
            f.probe->answer(tool);
        // The server probe starts only after all three tools have answered, so the test waits for
        // it before answering.
        QTRY_VERIFY(f.probe->isPending(QStringLiteral("ollama")));
        f.probe->answer(QStringLiteral("ollama"));
        f.probe->answer(QStringLiteral("lmstudio"));
        QTRY_VERIFY(!wizard->isDetecting());
        const QList<ConnectorDetectionResult> &rows = wizard->detectionResults();
        QCOMPARE(rows.at(3).id, QStringLiteral("ollama"));
        QCOMPARE(rows.at(3).status.kind(), Kind::notFound);
        QCOMPARE(rows.last().id, QStringLiteral("ollama"));
        QCOMPARE(rows.last().status.kind(), Kind::found);
        // With no tools found, the stored API connector is the only usable choice and becomes the
        // selected connector.
        QCOMPARE(wizard->availableConnectors(), QStringList {"ollama"});
        QCOMPARE(wizard->connector(), QStringLiteral("ollama"));
    }

    // The default after detection is the first signed-in offered connector in finish order, or
    // claude when nothing usable exists.
    void defaultChoiceAfterDetection_data()
    {
        QTest::addColumn<QStringList>("found"); // in finish order
        QTest::addColumn<int>("geminiCredential"); // bytes
        QTest::addColumn<QString>("expected");
        // gemini has an 11-byte credential, which counts as signed in, and it finishes first, so
        // it wins over claude.
        QTest::newRow("gemini signed in and first") << QStringList {"gemini", "claude"} << 11 << "gemini";
        // A 10-byte credential does not count as signed in, so the choice moves on to claude.
        QTest::newRow("gemini not signed in") << QStringList {"gemini", "claude"} << 10 << "claude";
        // claude is chosen even though it is not offered, because no offered connector is usable.
        QTest::newRow("nothing usable: claude, not offered") << QStringList {"gemini"} << 0 << "claude";
        QTest::newRow("nothing found") << QStringList {} << 0 << "claude";
    }
    // Stores and installs each found tool, starts with codex selected so the reset is visible,
    // then answers the found tools in the row's order and the rest afterwards.
    void defaultChoiceAfterDetection()
    {
        QFETCH(QStringList, found);
        QFETCH(int, geminiCredential);
        QFETCH(QString, expected);
        AgentWizardFixture f;
        if (geminiCredential > 0)
            AgentWizardFixture::signIn(QStringLiteral("gemini"), geminiCredential);
        for (const QString &command : found) {
            f.store(AgentWizardFixture::tool(command));
            f.probe->tools.insert(command, AgentWizardFixture::tool(command));
        }
        auto wizard = f.wizard();
        wizard->setConnector(QStringLiteral("codex"));
        wizard->startConnectorDetection();
        QStringList order = found;
        for (const QString &tool :
            {QStringLiteral("claude"), QStringLiteral("gemini"), QStringLiteral("codex")}) {
            if (!order.contains(tool))
                order.append(tool);
        }
        for (const QString &tool : order)
            f.probe->answer(tool);
        // Waits until the server phase has started before answering the two servers, because an
        // earlier answer would find no pending probe.
        QTRY_VERIFY(f.probe->isPending(QStringLiteral("lmstudio")));
        f.probe->answer(QStringLiteral("ollama"));
        f.probe->answer(QStringLiteral("lmstudio"));
        QTRY_VERIFY(!wizard->isDetecting());
        QCOMPARE(commands(wizard->detectedConnectors()), found);
        QCOMPARE(wizard->connector(), expected);
    }

    // Destroying the wizard mid-detection must leave the later answer harmless. The probe still
    // counts the answer, but no server phase begins.
    void wizardClosedDuringDetectionWritesNothing()
    {
        AgentWizardFixture f;
        f.store(AgentWizardFixture::tool(QStringLiteral("claude")));
        f.probe->tools.insert(QStringLiteral("claude"), AgentWizardFixture::tool(QStringLiteral("claude")));
        auto wizard = f.wizard();
        wizard->startConnectorDetection();
        wizard.reset();
        f.probe->answer(QStringLiteral("claude"));
        QTRY_COMPARE(f.probe->answered, 1);
        QCOMPARE(f.probe->calls.size(), 3); // and no further phase
    }

    // refreshAuthStatuses rereads the credential files for the tools that have them and overwrites
    // their states. Other entries, such as claude's error, are kept.
    void signInStatesComeFromTheCredentialFiles()
    {
        AgentWizardFixture f;
        AgentWizardFixture::signIn(QStringLiteral("gemini"), 11);
        AgentWizardFixture::signIn(QStringLiteral("codex"), 10);
        auto wizard = f.wizard();
        // gemini's inProgress state is replaced by authenticated because its credential has 11
        // bytes.
        wizard->setConnectorAuthStatuses({{QStringLiteral("gemini"), ConnectorAuthStatus::inProgress()},
            {QStringLiteral("claude"), ConnectorAuthStatus::error(QStringLiteral("kept"))}});
        wizard->refreshAuthStatuses();
        QCOMPARE(wizard->connectorAuthStatuses(),
            (ConnectorAuthStatuses {{QStringLiteral("gemini"), ConnectorAuthStatus::authenticated()},
                {QStringLiteral("codex"), ConnectorAuthStatus::notAuthenticated()},
                {QStringLiteral("claude"), ConnectorAuthStatus::error(QStringLiteral("kept"))}}));
        QVERIFY(wizard->isConnectorAuthenticated(QStringLiteral("gemini")));
        QVERIFY(!wizard->isConnectorAuthenticated(QStringLiteral("codex")));
        // Not offered, yet a tool without a sign-in of its own counts as signed in.
        QVERIFY(wizard->isConnectorAuthenticated(QStringLiteral("claude")));
        // An API connector named like a tool needs no sign-in.
        offer(*wizard, {AgentWizardFixture::api(QStringLiteral("codex"))});
        // Once an API connector named codex is offered, the name counts as signed in despite
        // codex's short credential.
        QVERIFY(wizard->isConnectorAuthenticated(QStringLiteral("codex")));
    }

    // Each row gives the expected status kind and message prefix. Whether a terminal script is
    // written depends on a stored row existing and the tool having a sign-in of its own.
    void startingASignIn_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("terminalOpens");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message"); // a prefix
        QTest::newRow("no stored row")
            << "gemini" << false << true << int(ConnectorAuthStatus::Kind::error) << "コネクタ未検出: gemini";
        QTest::newRow("terminal opened")
            << "gemini" << true << true << int(ConnectorAuthStatus::Kind::inProgress) << "";
        // When the terminal cannot be opened, the error tells the user what to run, and 584 checks
        // that it names the script file.
        QTest::newRow("no terminal") << "codex" << true << false << int(ConnectorAuthStatus::Kind::error)
                                     << "ターミナルを開けませんでした。ターミナルで次を実行してください: ";
        QTest::newRow("a tool without a sign-in of its own")
            << "claude" << true << true << int(ConnectorAuthStatus::Kind::error)
            << "Connector 'claude' does not support sandboxed auth flow";
    }
    void startingASignIn()
    {
        QFETCH(QString, command);
        QFETCH(bool, stored);
        QFETCH(bool, terminalOpens);
        QFETCH(int, kind);
        QFETCH(QString, message);
        AgentWizardFixture f;
        // Sets whether the fake terminal reports success on opening.
        f.terminal->answer = terminalOpens;
        if (stored) {
            Connector row = AgentWizardFixture::tool(command);
            // A custom path is stored so that 582 can check that the written script runs that
            // path.
            row.customPath = QStringLiteral("/opt/custom/") + command;
            f.store(row);
        }
        auto wizard = f.wizard();
        wizard->startAuthentication(command);
        const ConnectorAuthStatus status = wizard->connectorAuthStatuses().value(command);
        QCOMPARE(int(status.kind()), kind);
        QVERIFY2(message.isEmpty() ? status.message().isEmpty() : status.message().startsWith(message),
            qPrintable(status.message()));
        if (stored && command != QLatin1String("claude")) {
            QCOMPARE(f.terminal->opened.size(), 1);
            QFile script(f.terminal->opened.first());
            QVERIFY(script.open(QIODevice::ReadOnly));
            QVERIFY(QString::fromUtf8(script.readAll()).contains(QStringLiteral("/opt/custom/") + command));
            if (!terminalOpens)
                QVERIFY(status.message().contains(QFileInfo(f.terminal->opened.first()).fileName()));
        } else {
            QVERIFY(f.terminal->opened.isEmpty());
        }
        // The state stays until the next refresh.
        wizard->refreshAuthStatuses();
        // Without a credential file, a refresh turns gemini's or codex's started sign-in back into
        // notAuthenticated. claude's error is not touched.
        if (command != QLatin1String("claude"))
            QCOMPARE(wizard->connectorAuthStatuses().value(command), ConnectorAuthStatus::notAuthenticated());
    }

    // Going next from advanced enters generating and hands the built agent to the generator at
    // once. The gate stays closed until the introduction arrives, and then the wizard moves on by
    // itself.
    void generationSucceedsAndMovesToCompletion()
    {
        AgentWizardFixture f;
        auto wizard = f.wizard();
        wizard->setName(QStringLiteral("さくら"));
        wizard->setCurrentStep(Step::advanced);
        wizard->goNext();
        QCOMPARE(wizard->currentStep(), Step::generating);
        QVERIFY(wizard->isGenerating()); // before the generator has answered
        QCOMPARE(f.generator->agents.size(), 1);
        QCOMPARE(f.generator->agents.first().name, QStringLiteral("さくら"));
        QVERIFY(!wizard->canProceed());
        f.generator->resolve(0, QStringLiteral("はじめまして"));
        QTRY_COMPARE(wizard->currentStep(), Step::completion);
        QCOMPARE(wizard->generatedIntro(), QStringLiteral("はじめまして"));
        QVERIFY(!wizard->isGenerating());
    }

    // A failed run keeps the wizard on generating with the error text, and the failure is logged
    // under the wizard's category.
    void failedGenerationStaysAndRetries()
    {
        LogCapture log;
        AgentWizardFixture f;
        auto wizard = f.wizard();
        wizard->setCurrentStep(Step::advanced);
        // From advanced, retryGeneration behaves like goNext and starts run 0.
        wizard->retryGeneration(); // "スキップ": the same as next
        QCOMPARE(wizard->currentStep(), Step::generating);
        f.generator->fail(0, QStringLiteral("Self-introduction generation timed out"));
        QTRY_VERIFY(!wizard->isGenerating());
        QCOMPARE(wizard->generationError(), QStringLiteral("Self-introduction generation timed out"));
        QCOMPARE(wizard->currentStep(), Step::generating);
        QVERIFY(log.messages(QStringLiteral("colloquin.AgentCreationWizardVM"))
                    .contains(QStringLiteral(
                        "Introduction generation failed: Self-introduction generation timed out")));

        // Retrying clears the error and starts run 1, whose result moves the wizard to completion.
        wizard->retryGeneration();
        QVERIFY(wizard->isGenerating());
        QVERIFY(!wizard->generationError());
        f.generator->resolve(1, QStringLiteral("二度目"));
        QTRY_COMPARE(wizard->currentStep(), Step::completion);
        QCOMPARE(wizard->generatedIntro(), QStringLiteral("二度目"));
    }

    // Mended: an introduction made from entries the user has gone back to change is dropped.
    void goingBackMakesARunningGenerationStale()
    {
        // Going back from generating returns to advanced and stops generating. When run 0 resolves
        // later, its text is dropped instead of stored or used to advance.
        AgentWizardFixture f;
        auto wizard = f.wizard();
        wizard->setCurrentStep(Step::advanced);
        wizard->goNext();
        wizard->goBack();
        QCOMPARE(wizard->currentStep(), Step::advanced);
        QVERIFY(!wizard->isGenerating());
        wizard->goBack();
        wizard->setConnector(QStringLiteral("codex"));
        f.generator->resolve(0, QStringLiteral("古い紹介"));
        // `ended` counts generator runs that have finished, so the QTRY waits for the stale result
        // to be handled.
        QTRY_COMPARE(f.generator->ended, 1);
        QCOMPARE(wizard->currentStep(), Step::connector);
        QVERIFY(!wizard->generatedIntro());

        wizard->goNext();
        wizard->goNext();
        // The new run is built from the current entries, so it carries the codex connector set
        // after going back.
        QCOMPARE(f.generator->agents.at(1).connector, QStringLiteral("codex"));
        wizard->goBack();
        f.generator->fail(1, QStringLiteral("stale failure"));
        QTRY_COMPARE(f.generator->ended, 2);
        QVERIFY(!wizard->generationError());
    }

    // Two quick retries leave runs 1 and 2 in flight. Run 1 resolves first but is ignored, and
    // only run 2's text is written and moves the wizard on.
    void onlyTheLatestOfOverlappingRunsWrites()
    {
        AgentWizardFixture f;
        auto wizard = f.wizard();
        wizard->setCurrentStep(Step::advanced);
        wizard->goNext();
        f.generator->fail(0, QStringLiteral("first"));
        QTRY_VERIFY(wizard->generationError());
        wizard->retryGeneration();
        wizard->retryGeneration();
        f.generator->resolve(1, QStringLiteral("second"));
        QTRY_COMPARE(f.generator->ended, 2);
        QVERIFY(wizard->isGenerating());
        QCOMPARE(wizard->currentStep(), Step::generating);
        f.generator->resolve(2, QStringLiteral("third"));
        QTRY_COMPARE(wizard->generatedIntro(), QStringLiteral("third"));
        QCOMPARE(wizard->currentStep(), Step::completion);
    }

    // Resetting the wizard while a run is in flight must leave the late result without effect. No
    // agent is stored because generation never creates one.
    void wizardDeletedWhileGeneratingWritesNothing()
    {
        AgentWizardFixture f;
        auto wizard = f.wizard();
        wizard->setCurrentStep(Step::advanced);
        wizard->goNext();
        wizard.reset();
        f.generator->resolve(0, QStringLiteral("遅すぎた"));
        QTRY_COMPARE(f.generator->ended, 1);
        QCOMPARE(f.storage.manager().agents().fetchAll().size(), 0);
    }
};

// Runs the tests with a QCoreApplication and no GUI. The .moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestAgentCreationWizardViewModel)
#include "tst_AgentCreationWizardViewModel.moc"
