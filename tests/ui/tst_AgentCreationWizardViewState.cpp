/*
 * Drives AgentCreationWizardViewState against a wizard from AgentWizardFixture. It checks how the
 * model picker turns wizard state into a selection and back. It checks which model list and
 * control are offered for each connector and fetch state, how category chips and preset cards
 * write the persona fields, and when entering the personality step applies a preset. Reactions to
 * wizard changes are checked only after startReacting(). The listing tests inject the real API
 * fetch, aimed at FakeHttpServer instances, and wrap each listing so a shared counter records when
 * it ends. A test can then wait for late replies before checking that they were ignored.
 */
#include "clients/APIMessageConnector.h"
#include "model/PersonaPresets.h"
#include "platform/MemorySecretStore.h"
#include "support/FakeHttpServer.h"
#include "ui/AgentWizardFixture.h"
#include "ui/agents/AgentEditorViewModel.h"
#include "ui/agents/wizard/AgentCreationWizardViewState.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

using Step = AgentCreationWizardViewModel::Step;
using Control = AgentCreationWizardViewState::ModelControl;

namespace {

// The picker values for "no model chosen" and "custom model", held as QStrings so data rows
// compare directly with pickerSelection() and choosePickerValue().
const QString kDefault = QString::fromLatin1(AgentCreationWizardViewState::kDefaultModel);
const QString kCustom = QString::fromLatin1(AgentCreationWizardViewState::kCustomModel);

// Reduces a model list to its ids in order, so lists compare as QStringList and a failed
// comparison prints readable ids.
QStringList ids(const QList<ConnectorModel> &models)
{
    QStringList out;
    for (const ConnectorModel &model : models)
        out.append(model.id);
    return out;
}

// Awaits a listing and counts it as ended, whatever its outcome.
QCoro::Task<QList<ConnectorModel>> counted(
    QCoro::Task<QList<ConnectorModel>> fetch, std::shared_ptr<int> ended)
{
    // A guard that lives in the coroutine frame: its destructor runs when the frame ends, whether
    // the awaited fetch returned or threw, so the counter goes up exactly once per listing.
    struct Count
    {
        // Shared with the test, so the count stays readable after the fetcher lambda and this
        // coroutine are gone.
        std::shared_ptr<int> ended;
        ~Count() { ++*ended; }
    } count {ended};
    // If the fetch throws, the exception reaches the caller only after the frame unwinds, which
    // destroys Count, so a failed listing is still counted.
    QList<ConnectorModel> models = co_await std::move(fetch);
    co_return models;
}

} // namespace

// Each slot builds its own fixture and view state. The network manager and secret store are shared
// members, because the API dependencies point at them.
class TestAgentCreationWizardViewState : public QObject
{
    Q_OBJECT

    QNetworkAccessManager m_network;
    // Kept for the object's lifetime, because the fetch dependencies hold its address and fetches
    // may still be running when a slot's checks end.
    MemorySecretStore m_secrets;

    // The production listing; `ended` counts the listings that have answered or failed.
    AgentCreationWizardViewState::ModelFetcher fetcher(std::shared_ptr<int> ended)
    {
        // The dependencies hold raw pointers to the two members above, so any fetcher built here
        // must not outlive this test object.
        APIMessageConnector::Dependencies deps;
        deps.secrets = &m_secrets;
        deps.network = &m_network;
        // Captures the dependencies and the counter by value; every call starts a fresh production
        // fetch and wraps it in counted().
        return [deps, ended](Connector connector) {
            return counted(AgentEditorViewModel::fetchWithAPI(connector, deps), ended);
        };
    }

    // Takes the fixture's API connector for `command` and aims its base URL at the fake server
    // under /v1, so that listing requests reach that server.
    static Connector server(const QString &command, const FakeHttpServer &http)
    {
        Connector connector = AgentWizardFixture::api(command);
        connector.apiBaseURL = http.urlText(QStringLiteral("/v1"));
        return connector;
    }

private Q_SLOTS:
    // Rows: custom flag, typed model, expected picker value. Outside custom mode the picker shows
    // the model itself, or kDefault when it is empty. In custom mode it shows kCustom whatever was
    // typed.
    void pickerShowsTheStateAsAValue_data()
    {
        QTest::addColumn<bool>("custom");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("selection");
        QTest::newRow("nothing chosen") << false << "" << kDefault;
        QTest::newRow("a model") << false << "opus"
                                 << "opus";
        QTest::newRow("custom, nothing typed") << true << "" << kCustom;
        QTest::newRow("custom, typed") << true << "my-model" << kCustom;
    }
    void pickerShowsTheStateAsAValue()
    {
        QFETCH(bool, custom);
        QFETCH(QString, model);
        QFETCH(QString, selection);
        AgentWizardFixture f;
        auto wizard = f.wizard();
        AgentCreationWizardViewState state(*wizard);
        state.setIsCustomModel(custom);
        wizard->setModel(model);
        QCOMPARE(state.pickerSelection(), selection);
    }

    // Each row starts from a typed model "typed", so it shows whether the choice overwrites it.
    // Default and Custom... both clear it to empty, and only Custom... sets the flag. A listed id
    // replaces it and leaves custom mode.
    void pickerChoicesWriteTheState_data()
    {
        QTest::addColumn<bool>("customBefore");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("custom");
        QTest::newRow("Default") << true << kDefault << "" << false;
        QTest::newRow("Custom...") << false << kCustom << "" << true;
        QTest::newRow("a listed model") << true << "haiku"
                                        << "haiku" << false;
    }
    void pickerChoicesWriteTheState()
    {
        QFETCH(bool, customBefore);
        QFETCH(QString, choice);
        QFETCH(QString, model);
        QFETCH(bool, custom);
        AgentWizardFixture f;
        auto wizard = f.wizard();
        AgentCreationWizardViewState state(*wizard);
        state.setIsCustomModel(customBefore);
        // A non-empty model is present before the choice, so a row that expects "" proves the
        // choice cleared it.
        wizard->setModel(QStringLiteral("typed"));
        state.choosePickerValue(choice);
        QCOMPARE(wizard->model(), model);
        QCOMPARE(state.isCustomModel(), custom);
    }

    // The built-in list depends on the command: claude has four ids and gemini-api three. A
    // non-empty fetched list replaces it. With neither list, a running fetch gives the progress
    // control and otherwise a free text field.
    void effectiveListAndControl_data()
    {
        QTest::addColumn<QString>("connector");
        QTest::addColumn<QStringList>("fetched");
        QTest::addColumn<bool>("fetching");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<int>("control");
        QTest::newRow("built-in list")
            << "claude" << QStringList {} << false << QStringList {"sonnet", "opus", "haiku", "opusplan"}
            << int(Control::picker);
        QTest::newRow("fetched list wins")
            << "claude-api" << QStringList {"x"} << false << QStringList {"x"} << int(Control::picker);
        QTest::newRow("built-in list while fetching")
            << "gemini-api" << QStringList {} << true
            << QStringList {"gemini-2.5-pro", "gemini-2.5-flash", "gemini-2.0-flash"} << int(Control::picker);
        QTest::newRow("no list, fetching")
            << "ollama" << QStringList {} << true << QStringList {} << int(Control::progress);
        QTest::newRow("no list") << "lmstudio" << QStringList {} << false << QStringList {}
                                 << int(Control::textField);
    }
    void effectiveListAndControl()
    {
        QFETCH(QString, connector);
        QFETCH(QStringList, fetched);
        QFETCH(bool, fetching);
        QFETCH(QStringList, listed);
        QFETCH(int, control);
        AgentWizardFixture f;
        auto wizard = f.wizard();
        AgentCreationWizardViewState state(*wizard);
        wizard->setConnector(connector);
        QList<ConnectorModel> models;
        // Each fetched id also serves as its display name; only ids are compared.
        for (const QString &id : fetched)
            models.append({id, id});
        state.setDynamicModels(models);
        state.setIsFetchingModels(fetching);
        QCOMPARE(ids(state.effectiveModels()), listed);
        QCOMPARE(int(state.modelControl()), control);
    }

    // Walks the category chips, the custom chip and preset cards in one sequence, because each
    // step starts from the state the previous one left.
    void chipsAndCards()
    {
        AgentWizardFixture f;
        auto wizard = f.wizard();
        AgentCreationWizardViewState state(*wizard);
        // With nothing tapped yet, the first category is selected.
        QCOMPARE(state.selectedPresetCategory(), PersonaPresets::categories().first());

        // The custom chip with no text fills a sample; back on a category it is cleared.
        state.tapCustomChip();
        QVERIFY(state.isCustomCategorySelected());
        // The custom chip with an empty persona sets custom mode and writes both persona text and
        // traits.
        QVERIFY(wizard->isCustomPersona() && !wizard->persona().isEmpty() && wizard->hasAnyTrait());
        const QString second = PersonaPresets::categories().at(1);
        // A category tap leaves custom mode, and shownPresets is then filtered to that category.
        state.tapCategory(second);
        QCOMPARE(state.selectedPresetCategory(), second);
        QVERIFY(!wizard->isCustomPersona());
        QVERIFY(wizard->persona().isEmpty() && wizard->personaName().isEmpty() && !wizard->hasAnyTrait());
        // Every card on offer belongs to the tapped category and to no other.
        for (const TraitPreset &preset : state.shownPresets())
            QCOMPARE(preset.category, second);

        // A card chooses, the same card again clears; neither moves the category.
        const TraitPreset preset = state.shownPresets().first();
        state.tapPresetCard(preset);
        QCOMPARE(wizard->presetId(), preset.id);
        QCOMPARE(state.selectedPresetCategory(), second);
        state.tapPresetCard(preset);
        // The second tap on the chosen card toggles it off: the preset id is unset and its traits
        // go with it.
        QVERIFY(!wizard->presetId() && !wizard->hasAnyTrait());

        // Custom mode entered from a preset keeps it, with the edits made there.
        state.tapPresetCard(preset);
        // Entering custom mode with a preset chosen keeps that preset's name and id instead of
        // filling a sample.
        state.tapCustomChip();
        QCOMPARE(wizard->personaName(), preset.label);
        QCOMPARE(wizard->presetId(), preset.id);
        // Clears the persona while in custom mode; the checks that follow show that leaving custom
        // mode keeps this edit and does not restore the preset's text.
        wizard->setPersona(QString());
        state.tapCategory(PersonaPresets::categories().first());
        QVERIFY(!wizard->isCustomPersona());
        QCOMPARE(wizard->presetId(), preset.id);
        QCOMPARE(wizard->personaName(), preset.label);
        QVERIFY(wizard->persona().isEmpty());
    }

    // A preset is applied on entering the personality step only once reacting has started and only
    // while no preset is set.
    void enteringThePersonalityStepAppliesAPresetOnlyWithoutOne()
    {
        AgentWizardFixture f;
        auto wizard = f.wizard();
        AgentCreationWizardViewState state(*wizard);
        wizard->setCurrentStep(Step::personality); // before reacting: nothing
        QVERIFY(!wizard->presetId());
        state.startReacting();
        wizard->setCurrentStep(Step::avatar);
        // Queues the raw random value the wizard will draw on entering the step; the test expects
        // it to pick PersonaPresets::all().at(10).
        f.random->pushRaw(10 + 29);
        wizard->setCurrentStep(Step::personality);
        const TraitPreset chosen = PersonaPresets::all().at(10);
        QCOMPARE(wizard->presetId(), chosen.id);
        // Applying the preset also moves the selected category to that preset's category.
        QCOMPARE(state.selectedPresetCategory(), chosen.category);

        wizard->setCurrentStep(Step::connector);
        state.setSelectedPresetCategory(PersonaPresets::categories().first());
        // Re-entering with a preset already set applies nothing: both the preset and the manually
        // chosen category stay as they were.
        wizard->setCurrentStep(Step::personality);
        QCOMPARE(wizard->presetId(), chosen.id);
        QCOMPARE(state.selectedPresetCategory(), PersonaPresets::categories().first());
    }

    // Mended: only the latest load's list is kept.
    void aSlowListForAnEarlierConnectorIsDropped()
    {
        // The slow server answers after 300 ms, so the first connector's listing is still in
        // flight when the second connector is chosen.
        FakeHttpServer slow;
        FakeHttpServer fast;
        QVERIFY(slow.listen() && fast.listen());
        slow.enqueue(FakeHttpReply::json(200, R"({"data":[{"id":"old-model"}]})").delayed(300));
        fast.enqueue(FakeHttpReply::json(200, R"({"data":[{"id":"new-a"},{"id":"new-b"}]})"));
        AgentWizardFixture f;
        auto wizard = f.wizard();
        wizard->setDetectedConnectors(
            {server(QStringLiteral("first"), slow), server(QStringLiteral("second"), fast)});
        auto ended = std::make_shared<int>(0);
        AgentCreationWizardViewState state(*wizard, fetcher(ended));
        state.startReacting();
        wizard->setConnector(QStringLiteral("first"));
        QVERIFY(state.isFetchingModels());
        // Waits until the slow server has actually received the request, so the first listing is
        // in flight and has not simply been skipped.
        QTRY_COMPARE(slow.requests().size(), 1);
        wizard->setConnector(QStringLiteral("second"));
        QTRY_COMPARE(ids(state.dynamicModels()), (QStringList {"new-a", "new-b"}));
        QVERIFY(!state.isFetchingModels());
        // Created only after the new list is in place, so any change it records comes from the
        // late reply.
        QSignalSpy lists(&state, &AgentCreationWizardViewState::dynamicModelsChanged);
        // Both listings have ended, the delayed one included, so that reply has had its chance to
        // overwrite the list; the spy must still be empty.
        QTRY_COMPARE(*ended, 2);
        QCOMPARE(lists.count(), 0);
        QCOMPARE(ids(state.dynamicModels()), (QStringList {"new-a", "new-b"}));
    }

    // Choosing a command-line connector while an API listing runs stops fetching at once and shows
    // claude's built-in list; the late reply for the earlier connector is thrown away.
    void aCommandLineChoiceEndsAFetch()
    {
        FakeHttpServer slow;
        QVERIFY(slow.listen());
        slow.enqueue(FakeHttpReply::json(200, R"({"data":[{"id":"late"}]})").delayed(300));
        AgentWizardFixture f;
        auto wizard = f.wizard();
        wizard->setDetectedConnectors(
            {server(QStringLiteral("ollama"), slow), AgentWizardFixture::tool("claude")});
        auto ended = std::make_shared<int>(0);
        AgentCreationWizardViewState state(*wizard, fetcher(ended));
        state.startReacting();
        wizard->setConnector(QStringLiteral("ollama"));
        // ollama has no built-in list, so while its fetch runs the control is the progress line.
        QCOMPARE(state.modelControl(), Control::progress);
        wizard->setConnector(QStringLiteral("claude"));
        QVERIFY(!state.isFetchingModels());
        QVERIFY(state.dynamicModels().isEmpty());
        QCOMPARE(state.modelControl(), Control::picker);
        // Waits for the abandoned listing to end, then checks that its reply did not fill the
        // list.
        QTRY_COMPARE(*ended, 1);
        QVERIFY(state.dynamicModels().isEmpty());

        // Chosen again, it is fetched again; a failed listing leaves the free field.
        wizard->setConnector(QStringLiteral("ollama"));
        QTRY_COMPARE(slow.requests().size(), 2);
        QTRY_VERIFY(!state.isFetchingModels());
        QVERIFY(state.dynamicModels().isEmpty()); // no more replies queued: the server answers 404
        // With no list and no fetch running, the control falls back to the free text field.
        QCOMPARE(state.modelControl(), Control::textField);
    }
};

// Builds no widgets, so the test runs under a GUI-less application, with only the event loop the
// network and timers need.
QTEST_GUILESS_MAIN(TestAgentCreationWizardViewState)
#include "tst_AgentCreationWizardViewState.moc"
