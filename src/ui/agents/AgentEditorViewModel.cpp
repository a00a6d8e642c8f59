/*
 * Keeps the agent editor's working copy and the asynchronous work around it: connection tests,
 * model-list fetches and avatar imports. Each coroutine holds a QPointer to the view model and,
 * after its co_await, stops before touching members if the object is gone. Tests and fetches also
 * compare against a generation counter that is bumped at each start, so only the newest run writes
 * its outcome. loadModels finds the selected connector and detaches fetchModelsTask, which falls
 * back to Connector::defaultModels and then reconciles isCustomModel with the current model.
 * buildAgent turns the fields into the Agent record that testConnection hands to the shared
 * AgentConnectionTest.
 */
#include "ui/agents/AgentEditorViewModel.h"

#include "clients/AbortableNetwork.h"
#include "common/DeleteLater.h"
#include "common/Detach.h"
#include "common/Error.h"
#include "common/Id.h"
#include "common/Logging.h"
#include "common/Text.h"
#include "common/TimeFormat.h"
#include "model/PersonaPresets.h"
#include "runner/AgentConnectionTest.h"

#include <QPointer>

// Defined with the connection test, which logs under the editor's name too.
COLLOQUIN_DECLARE_LOG(lcAgentEditorVM)

AgentEditorViewModel::AgentEditorViewModel(std::shared_ptr<AgentConnectionTest> test,
    ModelFetcher fetchModels, AvatarImporter importAvatar, QObject *parent)
    : QObject(parent)
    , m_test(std::move(test))
    , m_fetchModels(std::move(fetchModels))
    , m_importAvatar(std::move(importAvatar))
{
}

QCoro::Task<QString> AgentEditorViewModel::uploadAvatarImage(QString path)
{
    // Without an importer nothing is uploaded; the empty text means no warning, and the avatar
    // stays as it is.
    if (!m_importAvatar)
        co_return QString();
    // The editor can be destroyed while the import is suspended, so this is checked before
    // setAvatar touches members.
    QPointer<AgentEditorViewModel> self(this);
    QString fileName;
    QString warning;
    try {
        // Only Error is caught, and its description becomes the warning returned to the view; any
        // other exception propagates out of the task.
        QCoro::Task<QString> import = m_importAvatar(path);
        fileName = co_await std::move(import);
    } catch (const Error &error) {
        warning = error.description();
    }
    // A destroyed editor returns the warning, possibly empty, without touching members; a failed
    // import leaves the avatar unchanged.
    if (!self || !warning.isEmpty())
        co_return warning;
    setAvatar(AgentAvatar::custom(fileName));
    co_return QString();
}

QCoro::Task<QList<ConnectorModel>> AgentEditorViewModel::fetchWithAPI(
    Connector connector, APIMessageConnector::Dependencies dependencies)
{
    // The connector object lives only in this coroutine frame, so it stays alive until its listing
    // has finished.
    std::unique_ptr<APIMessageConnector> api = co_await APIMessageConnector::create(connector, dependencies);
    QList<ConnectorModel> models = co_await api->fetchModels();
    co_return models;
}

namespace {

// Holds the manager for as long as the listing runs, whoever else lets go of it.
QCoro::Task<QList<ConnectorModel>> fetchThrough(
    Connector connector, APIMessageConnector::Dependencies dependencies, std::shared_ptr<AbortableNetwork> network)
{
    // The copied dependencies point at the fetcher's own manager; the shared_ptr parameter is what
    // keeps that manager alive while the listing is suspended.
    dependencies.network = network.get();
    QCoro::Task<QList<ConnectorModel>> listing = AgentEditorViewModel::fetchWithAPI(connector, dependencies);
    QList<ConnectorModel> models = co_await std::move(listing);
    co_return models;
}

} // namespace

AgentEditorViewModel::ModelFetcher AgentEditorViewModel::sheetFetcher(APIMessageConnector::Dependencies dependencies)
{
    // The DeleteLater deleter releases the manager once the last fetcher copy and every running
    // fetchThrough have let go of it.
    const std::shared_ptr<AbortableNetwork> network(new AbortableNetwork, DeleteLater());
    // Only the fetcher holds this one: its end aborts what still runs.
    const std::shared_ptr<void> abortAtEnd(nullptr, [held = QPointer<AbortableNetwork>(network.get())](void *) {
        // Listings still awaiting hold the manager themselves, so it usually outlives the fetcher
        // and gets aborted; the QPointer turns a manager already deleted into a no-op.
        if (held)
            held->abortAll();
    });
    // Every copy of the returned function shares both handles; abortAtEnd fires once the last copy
    // is destroyed, while the network may live on inside listings still running.
    return [dependencies, network, abortAtEnd](Connector connector) {
        return fetchThrough(std::move(connector), dependencies, network);
    };
}

void AgentEditorViewModel::loadModels(const QList<Connector> &connectors)
{
    // Bumped before anything else, so a fetch started earlier finds its generation stale and
    // leaves the list alone.
    const quint64 generation = ++m_modelGeneration;
    setDynamicModels({});
    for (const Connector &connector : connectors) {
        // Only a connector whose command matches the selection counts, and the first match
        // decides.
        if (connector.command != m_connector)
            continue;
        if (connector.connectorType == ConnectorType::api) {
            setIsFetchingModels(true);
            detach(
                fetchModelsTask(connector, generation), lcAgentEditorVM(), QStringLiteral("Fetching models"));
            // Returns so that isFetchingModels stays true until fetchModelsTask ends it.
            return;
        }
        break;
    }
    // A command-line match or no match ends up here; clearing the flag also ends the indicator of
    // an earlier fetch whose result will now be dropped.
    setIsFetchingModels(false);
}

QCoro::Task<> AgentEditorViewModel::fetchModelsTask(Connector connector, quint64 generation)
{
    QPointer<AgentEditorViewModel> self(this);
    QList<ConnectorModel> models;
    bool fetched = false;
    // Without a fetcher, or when it throws, fetched stays false and the built-in list is used.
    if (m_fetchModels) {
        try {
            QCoro::Task<QList<ConnectorModel>> fetch = m_fetchModels(connector);
            models = co_await std::move(fetch);
            fetched = true;
        } catch (const std::exception &error) {
            // The built-in list stands in, as for a connector without a listing.
            qCInfo(lcAgentEditorVM, "Model list of %s not fetched, the built-in list stands in: %s",
                qUtf8Printable(connector.command), error.what());
        }
    }
    if (!fetched)
        models = Connector::defaultModels(connector.command);
    // Checked only after the await: if the editor is gone or loadModels ran again meanwhile, this
    // outcome is dropped and the flag is left to the newer call.
    if (!self || generation != m_modelGeneration)
        co_return;
    setDynamicModels(models);
    setIsFetchingModels(false);
    const QString model = m_model;
    bool listed = false;
    // For example, a model "x" that is missing from the list sets isCustomModel; an empty model
    // never sets it, and a listed model clears it.
    for (const ConnectorModel &entry : models)
        listed = listed || entry.id == model;
    if (!model.isEmpty() && !listed)
        setIsCustomModel(true);
    else if (m_isCustomModel && listed)
        setIsCustomModel(false);
}

// Cancels through the shared test object, which can outlive this editor because testConnection
// keeps its own copy of it.
AgentEditorViewModel::~AgentEditorViewModel()
{
    // Nothing may keep running for an editor that is gone.
    if (m_isTesting)
        m_test->cancel();
}

void AgentEditorViewModel::setTestResult(const std::optional<AgentTestResult> &result)
{
    m_testResult = result;
    Q_EMIT testResultChanged();
}

void AgentEditorViewModel::load(const std::optional<Agent> &agent)
{
    // A missing agent resets every field to the same defaults the header gives a freshly built
    // view model, including no editing id.
    if (!agent) {
        setIsEditing(false);
        setEditingId(std::nullopt);
        setName(QString());
        setConnector(CLITool::preferred().command);
        setPersona(QString());
        setPersonaName(QString());
        setTraits(TraitSelection());
        setAvatar(AgentAvatar());
        setModel(QString());
        setWebSearchEnabled(false);
        setBashToolEnabled(false);
        setCodexSandboxMode(QStringLiteral("workspace-write"));
        setGeminiApprovalMode(QStringLiteral("yolo"));
        setEffort(QString());
        setMemoryEnabled(true);
        setShowIntermediateMessages(false);
        setIntroduction(std::nullopt);
        setPresetId(std::nullopt);
        setIsOnVacation(false);
        setIsFacilitator(false);
        return;
    }
    setIsEditing(true);
    setEditingId(agent->id);
    setName(agent->name);
    setConnector(agent->connector);
    setPersona(agent->persona);
    setPersonaName(agent->personaName);
    setTraits(agent->traits);
    setAvatar(agent->avatar);
    // An absent optional string becomes empty text; buildAgent maps empty text back to nullopt, so
    // the two round-trip as the same value.
    setModel(agent->model.value_or(QString()));
    setWebSearchEnabled(agent->webSearchEnabled);
    setBashToolEnabled(agent->bashToolEnabled);
    setCodexSandboxMode(agent->codexSandboxMode);
    setGeminiApprovalMode(agent->geminiApprovalMode);
    setEffort(agent->effort.value_or(QString()));
    setMemoryEnabled(agent->memoryEnabled);
    setShowIntermediateMessages(agent->showIntermediateMessages);
    setIntroduction(agent->introduction);
    setPresetId(agent->presetId);
    // Saving from the editor must not send a vacationing agent back or demote a facilitator.
    setIsOnVacation(agent->isOnVacation);
    setIsFacilitator(agent->isFacilitator);
}

Agent AgentEditorViewModel::buildAgent() const
{
    Agent agent;
    // Editing keeps the stored id; value_or's argument is evaluated on every call regardless.
    agent.id = m_editingId.value_or(newId());
    agent.name = m_name;
    agent.connector = m_connector;
    agent.persona = m_persona;
    agent.isFacilitator = m_isFacilitator;
    agent.traits = m_traits;
    agent.avatar = m_avatar;
    agent.model = m_model.isEmpty() ? std::nullopt : std::optional<QString>(m_model);
    agent.webSearchEnabled = m_webSearchEnabled;
    agent.bashToolEnabled = m_bashToolEnabled;
    agent.codexSandboxMode = m_codexSandboxMode;
    agent.geminiApprovalMode = m_geminiApprovalMode;
    agent.effort = m_effort.isEmpty() ? std::nullopt : std::optional<QString>(m_effort);
    // Built records are never muted; the editor holds no field for it.
    agent.isMuted = false;
    agent.memoryEnabled = m_memoryEnabled;
    agent.showIntermediateMessages = m_showIntermediateMessages;
    agent.isOnVacation = m_isOnVacation;
    // Only the persona name is trimmed; the agent name is stored as typed.
    agent.personaName = Text::trimmed(m_personaName);
    agent.introduction = m_introduction;
    agent.presetId = m_presetId;
    // createdAt is stamped at build time, for an edited agent too.
    agent.createdAt = TimeFormat::nowIso();
    return agent;
}

void AgentEditorViewModel::applyPreset(const TraitPreset &preset)
{
    setPresetId(preset.id);
    setTraits(preset.traits);
    setPersona(preset.persona);
    setPersonaName(preset.label);
    // A name the user has already typed is kept; only an empty one takes the preset's label.
    if (m_name.isEmpty())
        setName(preset.label);
}

bool AgentEditorViewModel::canSave() const
{
    // For example, a name of " \t" counts as empty, and a name "A" with no test result or a failed
    // one still cannot be saved.
    return !Text::trimSpacesAndTabs(m_name).isEmpty() && m_testResult && m_testResult->success;
}

QString AgentEditorViewModel::personaDisplayName() const
{
    // A preset id that PersonaPresets does not find falls back to the stored persona name.
    if (m_presetId) {
        if (const std::optional<TraitPreset> preset = PersonaPresets::find(*m_presetId))
            return preset->label;
    }
    return m_personaName;
}

QCoro::Task<> AgentEditorViewModel::testConnection()
{
    setIsTesting(true);
    setTestResult(std::nullopt);
    // Bumping the generation marks any earlier run as stale.
    const quint64 generation = ++m_testGeneration;
    // The local copy of the shared_ptr keeps the test object alive across the await, even if the
    // editor is destroyed.
    std::shared_ptr<AgentConnectionTest> test = m_test;
    QPointer<AgentEditorViewModel> self(this);
    AgentTestResult result = co_await test->run(buildAgent());
    // After abandonTest or a newer testConnection the outcome is dropped, and isTesting is left to
    // whichever call bumped the generation.
    if (!self || generation != m_testGeneration)
        co_return;
    setTestResult(result);
    setIsTesting(false);
}

void AgentEditorViewModel::abandonTest()
{
    // Bumped before cancel, so the pending testConnection discards whatever the cancelled run
    // returns.
    ++m_testGeneration;
    m_test->cancel();
    setIsTesting(false);
}
