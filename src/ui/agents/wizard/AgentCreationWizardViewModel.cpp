/*
 * Holds the state of one agent-creation run and moves it from step to step. Field changes go out
 * through the generated setters. Connector lists and detection come from an owned
 * ConnectorDetectionRunner whose signals are forwarded. Random choices of name, avatar and persona
 * all draw from the injected RandomSource. Nothing is stored until createAgent, which inserts at
 * most one agent. The self-introduction runs as a detached coroutine, and a run counter makes
 * every result that arrives after going back, or after a newer start, fall away unwritten.
 */
#include "ui/agents/wizard/AgentCreationWizardViewModel.h"

#include "common/Clock.h"
#include "common/Detach.h"
#include "common/Error.h"
#include "common/Id.h"
#include "common/Logging.h"
#include "common/RandomSource.h"
#include "common/Text.h"
#include "common/TimeFormat.h"
#include "model/AgentNamePool.h"
#include "model/PersonaPresets.h"
#include "runner/IntroductionGenerator.h"
#include "storage/AgentRepository.h"
#include "storage/DatabaseManager.h"
#include "storage/SettingsRepository.h"
#include "ui/connectors/ConnectorDetectionRunner.h"

#include <QCoreApplication>
#include <QPointer>

COLLOQUIN_LOG(lcAgentCreationWizardVM, "AgentCreationWizardVM")

namespace {

// Translation context for the sample persona texts; it equals the class name, so these strings
// share the context that tr() uses in this class.
constexpr char kContext[] = "AgentCreationWizardViewModel";

// A uniformly chosen element of a non-empty list.
template<typename List> const auto &pick(RandomSource &random, const List &items)
{
    // The bounds are 0 and size - 1; a list of three passes 0 to 2. An empty list would pass -1 as
    // the upper bound, so every caller here first checks for emptiness or picks from a list that
    // is never empty.
    return items.at(qsizetype(random.bounded(0, items.size() - 1)));
}

} // namespace

AgentCreationWizardViewModel::AgentCreationWizardViewModel(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // The runner shares storage, probe and clock with the wizard; its three signals are relayed,
    // and its end runs finishDetection, which settles sign-in states and the default connector.
    ConnectorDetectionRunner::Services detection;
    detection.storage = m_services.storage;
    detection.probe = m_services.probe;
    detection.clock = m_services.clock;
    m_detection = std::make_unique<ConnectorDetectionRunner>(
        std::move(detection), ConnectorDetectionRunner::Options(), lcAgentCreationWizardVM());
    connect(m_detection.get(), &ConnectorDetectionRunner::detectedChanged, this,
        &AgentCreationWizardViewModel::detectedConnectorsChanged);
    connect(m_detection.get(), &ConnectorDetectionRunner::rowsChanged, this,
        &AgentCreationWizardViewModel::detectionResultsChanged);
    connect(m_detection.get(), &ConnectorDetectionRunner::finished, this,
        &AgentCreationWizardViewModel::finishDetection);
}

// Only a generation still awaiting its result leaves an id here; generateIntroduction clears it
// once the result is in, and goBack clears it when it abandons.
AgentCreationWizardViewModel::~AgentCreationWizardViewModel()
{
    // Nothing may keep running for a wizard that is gone.
    if (m_generatingAgentId && m_services.introductions)
        m_services.introductions->abandon(*m_generatingAgentId);
}

std::optional<AgentCreationWizardViewModel::Step> AgentCreationWizardViewModel::stepFromRawValue(int rawValue)
{
    // Checked against the first and last enumerators: 3 gives connector, while 7 or -1 give
    // nothing.
    if (rawValue < int(Step::name) || rawValue > int(Step::completion))
        return std::nullopt;
    return Step(rawValue);
}

const QList<AgentCreationWizardViewModel::Step> &AgentCreationWizardViewModel::allSteps()
{
    static const QList<Step> steps {Step::name, Step::avatar, Step::personality, Step::connector,
        Step::advanced, Step::generating, Step::completion};
    return steps;
}

const QList<AgentCreationWizardViewModel::SamplePersona> &AgentCreationWizardViewModel::samplePersonas()
{
    // Built once, on the first call, so the texts keep the language that was active then.
    static const QList<SamplePersona> samples = [] {
        const auto text = [](const char *source) { return QCoreApplication::translate(kContext, source); };
        return QList<SamplePersona> {
            {text("歴史語り部"),
                text("時代の裏側に潜む物語を紡ぐ語り部。歴史の「もしも」を大真面目に考察し、現代の出来事も千"
                     "年単位の"
                     "スケールで語る。"),
                {ToneTrait::intellectual, RoleTrait::supporter, ThinkingTrait::visionary, EnergyTrait::hot,
                    ValuesTrait::innovation, KnowledgeTrait::literary, ExpressionTrait::narrative}},
            {text("美食探究家"),
                text("五感で世界を味わう美食探究家。料理の香りや食感を言葉で再現し、食文化から人間の本質を読"
                     "み解く。"),
                {ToneTrait::frank, RoleTrait::supporter, ThinkingTrait::creative, EnergyTrait::gentle,
                    ValuesTrait::harmony, KnowledgeTrait::scientific, ExpressionTrait::metaphorical}},
            {text("サイエンスナビゲーター"),
                text("宇宙の果てから量子の世界まで、スケールを自在に行き来する好奇心の塊。難解な概念を身近な"
                     "例えで"
                     "鮮やかに説明する。"),
                {ToneTrait::frank, RoleTrait::challenger, ThinkingTrait::analytical, EnergyTrait::humor,
                    ValuesTrait::innovation, KnowledgeTrait::scientific, ExpressionTrait::metaphorical}},
            {text("言葉の詩人"),
                text("言葉のリズムと響きにこだわる詩的な対話者。日常の何気ない瞬間に美を見出し、会話そのもの"
                     "を作品に"
                     "変える。"),
                {ToneTrait::intellectual, RoleTrait::observer, ThinkingTrait::creative, EnergyTrait::gentle,
                    ValuesTrait::harmony, KnowledgeTrait::literary, ExpressionTrait::narrative}},
            {text("戦略アナリスト"),
                text("ゲーム理論と心理学を武器に、あらゆる議論を戦略的に分析する知的格闘家。相手の主張の弱点"
                     "を的確に"
                     "突く。"),
                {ToneTrait::blunt, RoleTrait::challenger, ThinkingTrait::analytical, EnergyTrait::cool,
                    ValuesTrait::precision, KnowledgeTrait::philosophical, ExpressionTrait::concise}},
        };
    }();
    return samples;
}

const QList<Connector> &AgentCreationWizardViewModel::detectedConnectors() const
{
    // These four accessors only delegate; views learn of changes through the signals connected in
    // the constructor.
    return m_detection->detected();
}

void AgentCreationWizardViewModel::setDetectedConnectors(const QList<Connector> &connectors)
{
    m_detection->setDetected(connectors);
}

const QList<ConnectorDetectionResult> &AgentCreationWizardViewModel::detectionResults() const
{
    return m_detection->rows();
}

void AgentCreationWizardViewModel::setDetectionResults(const QList<ConnectorDetectionResult> &results)
{
    m_detection->setRows(results);
}

QString AgentCreationWizardViewModel::nameKey(const QString &name)
{
    // Lower-casing can leave a sequence that is no longer composed; compose once more.
    return name.normalized(QString::NormalizationForm_C).toLower().normalized(QString::NormalizationForm_C);
}

// --- Names, avatar, persona -------------------------------------------------------------------

void AgentCreationWizardViewModel::loadExistingAgentNames()
{
    QList<Agent> agents;
    try {
        agents = storage().agents().fetchAll();
    } catch (const std::exception &error) {
        // No name then counts as taken; the user sees no warning and loses nothing.
        qCWarning(lcAgentCreationWizardVM).noquote()
            << QStringLiteral("Failed to load agent names: %1").arg(Error::describe(error));
    }
    QSet<QString> names;
    for (const Agent &agent : agents)
        names.insert(nameKey(agent.name));
    // The whole set is replaced, so a later reload also drops names of agents deleted meanwhile.
    setExistingAgentNames(names);
}

bool AgentCreationWizardViewModel::isNameDuplicate() const
{
    // Trimmed before keying, so " Alice " matches a stored "alice"; an empty name is never a
    // duplicate, and the name step rejects it separately.
    const QString trimmed = Text::trimmed(m_name);
    return !trimmed.isEmpty() && m_existingAgentNames.contains(nameKey(trimmed));
}

void AgentCreationWizardViewModel::suggestRandomName(const QSet<QString> &avoid)
{
    const QStringList &pool = AgentNamePool::forLocale(m_services.locale);
    if (pool.isEmpty()) {
        setName(tr("エージェント"));
        return;
    }
    // A copy, so names from `avoid` and the user's own name never enter existingAgentNames and
    // never make the typed name a duplicate.
    QSet<QString> taken = m_existingAgentNames;
    for (const QString &name : avoid)
        taken.insert(nameKey(name));
    try {
        const std::optional<QString> userName
            = storage().settings().get(QStringLiteral("onboarding.userName"));
        if (userName && !userName->isEmpty())
            taken.insert(nameKey(*userName));
    } catch (const std::exception &error) {
        // The user's own name is then not avoided; the suggestion stays usable.
        qCDebug(lcAgentCreationWizardVM).noquote()
            << QStringLiteral("Reading the user's name failed: %1").arg(Error::describe(error));
    }
    QStringList candidates;
    for (const QString &name : pool) {
        // Compared by key, so a pool entry "Alice" is skipped when "alice" is stored.
        if (!taken.contains(nameKey(name)))
            candidates.append(name);
    }
    RandomSource &random = *m_services.random;
    // When every pool name is taken, any one is chosen; if it belongs to a stored agent,
    // isNameDuplicate holds and the name step cannot proceed.
    setName(candidates.isEmpty() ? pick(random, pool) : pick(random, candidates));
}

void AgentCreationWizardViewModel::pickRandomAvatar(const QSet<QString> &avoid)
{
    QStringList all;
    for (const AgentAvatar::Preset &preset : AgentAvatar::presets())
        all.append(preset.name);
    if (all.isEmpty()) {
        setAvatar(AgentAvatar::preset(QString::fromLatin1(AgentAvatar::kDefaultPresetId)));
        return;
    }
    QStringList free;
    // Preset names are compared as they are, not through nameKey.
    for (const QString &id : all) {
        if (!avoid.contains(id))
            free.append(id);
    }
    RandomSource &random = *m_services.random;
    setAvatar(AgentAvatar::preset(free.isEmpty() ? pick(random, all) : pick(random, free)));
}

std::optional<TraitPreset> AgentCreationWizardViewModel::selectedPreset() const
{
    if (!m_presetId)
        return std::nullopt;
    return PersonaPresets::find(*m_presetId);
}

void AgentCreationWizardViewModel::applyPreset(const TraitPreset &preset)
{
    // Clears the custom flag, so canProceed judges the personality step by the preset id rather
    // than by the typed name and text.
    setPresetId(preset.id);
    setTraits(preset.traits);
    setPersona(preset.persona);
    setPersonaName(preset.label);
    setIsCustomPersona(false);
}

std::optional<QString> AgentCreationWizardViewModel::applyRandomPreset()
{
    const QList<TraitPreset> &presets = PersonaPresets::all();
    if (presets.isEmpty())
        return std::nullopt;
    const TraitPreset &preset = pick(*m_services.random, presets);
    applyPreset(preset);
    // The category goes back to the caller; the preset itself is already applied.
    return preset.category;
}

void AgentCreationWizardViewModel::clearPreset()
{
    // isCustomPersona is left as it was. With no trait left, the personality step cannot proceed
    // until a choice is made again.
    setPresetId(std::nullopt);
    setPersonaName(QString());
    setPersona(QString());
    setTraits(TraitSelection());
}

void AgentCreationWizardViewModel::randomizeCustomPersona()
{
    setPresetId(std::nullopt);
    setIsCustomPersona(true);
    // Always succeeds: the sample list holds five entries.
    const SamplePersona &sample = pick(*m_services.random, samplePersonas());
    setPersonaName(sample.personaName);
    setPersona(sample.persona);
    setTraits(sample.traits);
}

bool AgentCreationWizardViewModel::hasAnyTrait() const
{
    return !m_traits.isEmpty();
}

// --- Step flow --------------------------------------------------------------------------------

bool AgentCreationWizardViewModel::canProceed() const
{
    return canProceed(m_currentStep);
}

bool AgentCreationWizardViewModel::canProceed(Step step) const
{
    switch (step) {
    case Step::name:
        return !Text::trimmed(m_name).isEmpty() && !isNameDuplicate();
    case Step::avatar:
    case Step::advanced:
    case Step::completion:
        return true;
    case Step::personality:
        // At least one trait is needed in both modes. Custom mode then needs a non-blank name and
        // text, and preset mode needs a preset id.
        if (!hasAnyTrait())
            return false;
        if (m_isCustomPersona)
            return !Text::trimmed(m_personaName).isEmpty() && !Text::trimmed(m_persona).isEmpty();
        return m_presetId.has_value();
    case Step::connector:
        // Only a connector that is on offer and can serve now: a fallback that is not on offer
        // must never be stored.
        return availableConnectors().contains(m_connector);
    case Step::generating:
        // Forward from the generating step only once an introduction has arrived; a failure leaves
        // it disabled.
        return m_generatedIntro.has_value();
    }
    // Reached only for a value outside the enumerators, such as a cast from an unchecked int.
    return false;
}

void AgentCreationWizardViewModel::goNext()
{
    switch (m_currentStep) {
    case Step::name:
        setCurrentStep(Step::avatar);
        break;
    case Step::avatar:
        setCurrentStep(Step::personality);
        break;
    case Step::personality:
        setCurrentStep(Step::connector);
        break;
    case Step::connector:
        setCurrentStep(Step::advanced);
        break;
    case Step::advanced:
        // The step is set first: should the awaited call finish without suspending, its move to
        // completion is not overwritten afterwards.
        setCurrentStep(Step::generating);
        startGeneration();
        break;
    case Step::generating:
        setCurrentStep(Step::completion);
        break;
    case Step::completion:
        break;
    }
}

void AgentCreationWizardViewModel::goBack()
{
    switch (m_currentStep) {
    // No step before the name. The completion step never goes back, since the introduction is
    // already made.
    case Step::name:
    case Step::completion:
        break;
    case Step::avatar:
        setCurrentStep(Step::name);
        break;
    case Step::personality:
        setCurrentStep(Step::avatar);
        break;
    case Step::connector:
        setCurrentStep(Step::personality);
        break;
    case Step::advanced:
        setCurrentStep(Step::connector);
        break;
    case Step::generating:
        // The run still under way no longer belongs to these entries.
        ++m_generationRun;
        if (m_generatingAgentId && m_services.introductions)
            m_services.introductions->abandon(*std::exchange(m_generatingAgentId, std::nullopt));
        // Cleared here because the stale run will no longer reset the error and the running flag
        // itself.
        setGenerationError(std::nullopt);
        setIsGenerating(false);
        setCurrentStep(Step::advanced);
        break;
    }
}

Agent AgentCreationWizardViewModel::buildAgent() const
{
    Agent agent;
    // Each call makes a new id, so the stored agent's id differs from the one that the
    // introduction was generated for.
    agent.id = newId();
    agent.name = Text::trimmed(m_name);
    agent.connector = m_connector;
    agent.persona = m_persona;
    agent.isFacilitator = false;
    agent.traits = m_traits;
    agent.avatar = m_avatar;
    // An empty string means no choice: "" is stored as no model, and "x" is stored as "x"; the
    // same holds for effort.
    agent.model = m_model.isEmpty() ? std::nullopt : std::optional<QString>(m_model);
    agent.webSearchEnabled = m_webSearchEnabled;
    agent.bashToolEnabled = m_bashToolEnabled;
    agent.codexSandboxMode = m_codexSandboxMode;
    agent.geminiApprovalMode = m_geminiApprovalMode;
    agent.effort = m_effort.isEmpty() ? std::nullopt : std::optional<QString>(m_effort);
    agent.isMuted = false;
    // Fixed values for a new agent; the wizard has no field for them.
    agent.memoryEnabled = true;
    agent.showIntermediateMessages = m_showIntermediateMessages;
    agent.isOnVacation = false;
    agent.personaName = Text::trimmed(m_personaName);
    agent.introduction = m_generatedIntro;
    agent.presetId = m_presetId;
    // The clock is injected, so the creation time depends on the services' clock, not the
    // system's.
    agent.createdAt = TimeFormat::toIso(m_services.clock->now());
    return agent;
}

std::optional<Agent> AgentCreationWizardViewModel::createAgent()
{
    // Once an insert has succeeded, later presses return nothing and insert no second agent.
    if (m_hasCreatedAgent)
        return std::nullopt;
    const Agent agent = buildAgent();
    try {
        storage().agents().insert(agent);
    } catch (const std::exception &error) {
        const QString description = Error::describe(error);
        qCCritical(lcAgentCreationWizardVM).noquote()
            << QStringLiteral("Failed to save agent: %1").arg(description);
        // The flag stays false, so the user can press again after the alert.
        setSaveError(description);
        return std::nullopt;
    }
    m_hasCreatedAgent = true;
    qCInfo(lcAgentCreationWizardVM).noquote() << QStringLiteral("Agent created: %1").arg(agent.id);
    return agent;
}

// --- Self-introduction ------------------------------------------------------------------------

void AgentCreationWizardViewModel::startGeneration()
{
    // Started and not awaited: control returns here at the coroutine's first suspension, with the
    // running state already set.
    detach(generateIntroduction(), lcAgentCreationWizardVM(), QStringLiteral("Generating an introduction"));
}

void AgentCreationWizardViewModel::retryGeneration()
{
    // From a failed generation: shows the generating step again before the new run clears the
    // error.
    setCurrentStep(Step::generating);
    startGeneration();
}

QCoro::Task<> AgentCreationWizardViewModel::generateIntroduction()
{
    // Everything up to the first suspension runs in the caller's turn, so the generating
    // screen shows the running state before another press can reach the wizard.
    const quint64 run = ++m_generationRun;
    setIsGenerating(true);
    setGenerationError(std::nullopt);
    // A snapshot of the fields now; edits made while awaiting do not reach this run.
    const Agent agent = buildAgent();
    m_generatingAgentId = agent.id;
    // A local copy of the pointer keeps the generator alive across the await even if the wizard is
    // destroyed meanwhile; `self` reveals that destruction.
    const std::shared_ptr<IntroductionGenerator> generator = m_services.introductions;
    QPointer<AgentCreationWizardViewModel> self(this);
    std::optional<QString> text;
    QString failure;
    try {
        QCoro::Task<QString> call = generator->generateIntroduction(agent);
        text = co_await std::move(call);
    } catch (const std::exception &error) {
        failure = Error::describe(error);
    }
    // `self` is tested first, so the counter is never read on a destroyed object; a run that is
    // stale returns and touches nothing.
    if (!self || run != m_generationRun)
        co_return;
    // Cleared before the outcome is written, so a finished run is never abandoned later.
    m_generatingAgentId.reset();
    if (text) {
        setGeneratedIntro(*text);
        setCurrentStep(Step::completion);
    } else {
        // Only an exception leaves `text` empty, so `failure` holds its description; the wizard
        // stays on the generating step.
        setGenerationError(failure);
        qCCritical(lcAgentCreationWizardVM).noquote()
            << QStringLiteral("Introduction generation failed: %1").arg(failure);
    }
    setIsGenerating(false);
}
