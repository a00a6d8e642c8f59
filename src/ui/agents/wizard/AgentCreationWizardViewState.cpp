/*
 * Holds the view-local state of the agent creation wizard and the rules that act on it.
 * startReacting ties the wizard's step and connector signals to stepEntered and loadModelList; the
 * advanced step and every connector change both reload the model list. loadModelList raises a
 * generation counter and, for an API connector, launches fetchModels, which applies its result
 * only while that generation is still the latest and the object still exists. The persona methods
 * turn chip and card taps into wizard calls, and the model methods derive the picker's control and
 * value from the list and the wizard's model.
 */
#include "ui/agents/wizard/AgentCreationWizardViewState.h"

#include "common/Detach.h"
#include "common/Error.h"
#include "common/Logging.h"
#include "model/PersonaPresets.h"
#include "ui/agents/wizard/AgentCreationWizardViewModel.h"

#include <QPointer>

COLLOQUIN_DECLARE_LOG(lcAgentCreationWizardVM)

namespace {

using Step = AgentCreationWizardViewModel::Step;

QString firstCategory()
{
    // Falls back to a fixed category name when the preset table has no categories.
    const QStringList &categories = PersonaPresets::categories();
    return categories.isEmpty() ? QStringLiteral("IT・エンジニアリング") : categories.first();
}

} // namespace

AgentCreationWizardViewState::AgentCreationWizardViewState(
    AgentCreationWizardViewModel &wizard, ModelFetcher fetchModels, QObject *parent)
    : QObject(parent)
    , m_selectedPresetCategory(firstCategory())
    , m_wizard(wizard)
    , m_fetchModels(std::move(fetchModels))
{
}

void AgentCreationWizardViewState::startReacting()
{
    // Repeated calls return here; otherwise each call would add another pair of connections and
    // every signal would run its slot once more.
    if (m_reacting)
        return;
    m_reacting = true;
    connect(&m_wizard, &AgentCreationWizardViewModel::currentStepChanged, this,
        &AgentCreationWizardViewState::stepEntered);
    connect(&m_wizard, &AgentCreationWizardViewModel::connectorChanged, this,
        &AgentCreationWizardViewState::loadModelList);
}

void AgentCreationWizardViewState::stepEntered()
{
    switch (m_wizard.currentStep()) {
    case Step::advanced:
        loadModelList();
        break;
    case Step::personality:
        // Only when no preset is chosen, so coming back to the step keeps the user's pick; the
        // category follows only when applyRandomPreset reports one.
        if (!m_wizard.presetId()) {
            if (const std::optional<QString> category = m_wizard.applyRandomPreset())
                setSelectedPresetCategory(*category);
        }
        break;
    default:
        break;
    }
}

// --- Persona ----------------------------------------------------------------------------------

bool AgentCreationWizardViewState::isCustomCategorySelected() const
{
    return m_selectedPresetCategory == QLatin1String(kCustomCategory);
}

void AgentCreationWizardViewState::tapCustomChip()
{
    setSelectedPresetCategory(QString::fromLatin1(kCustomCategory));
    m_wizard.setIsCustomPersona(true);
    // A persona already typed is kept; only an empty one is filled from a sample.
    if (m_wizard.persona().isEmpty())
        m_wizard.randomizeCustomPersona();
}

void AgentCreationWizardViewState::tapCategory(const QString &category)
{
    setSelectedPresetCategory(category);
    if (!m_wizard.isCustomPersona())
        return;
    m_wizard.setIsCustomPersona(false);
    // Custom mode entered from a chosen preset keeps that preset with the edits made since.
    if (m_wizard.presetId())
        return;
    // No preset to keep: persona text, name and traits are cleared so the category starts empty.
    m_wizard.setPersona(QString());
    m_wizard.setPersonaName(QString());
    m_wizard.setTraits(TraitSelection());
}

void AgentCreationWizardViewState::tapPresetCard(const TraitPreset &preset)
{
    // Tapping the chosen card again deselects it.
    if (m_wizard.presetId() == preset.id)
        m_wizard.clearPreset();
    else
        m_wizard.applyPreset(preset);
}

QList<TraitPreset> AgentCreationWizardViewState::shownPresets() const
{
    QList<TraitPreset> shown;
    for (const TraitPreset &preset : PersonaPresets::all()) {
        if (preset.category == m_selectedPresetCategory)
            shown.append(preset);
    }
    return shown;
}

// --- Model list -------------------------------------------------------------------------------

QList<ConnectorModel> AgentCreationWizardViewState::effectiveModels() const
{
    // An empty fetched list, as during a fetch, falls back to the built-in list.
    return m_dynamicModels.isEmpty() ? Connector::defaultModels(m_wizard.connector()) : m_dynamicModels;
}

AgentCreationWizardViewState::ModelControl AgentCreationWizardViewState::modelControl() const
{
    // Any list gives the picker; no list while fetching gives progress; no list otherwise gives a
    // free text field.
    if (!effectiveModels().isEmpty())
        return ModelControl::picker;
    return m_isFetchingModels ? ModelControl::progress : ModelControl::textField;
}

QString AgentCreationWizardViewState::pickerSelection() const
{
    // The custom flag outranks the model, and an empty model maps to the default value.
    if (m_isCustomModel)
        return QString::fromLatin1(kCustomModel);
    if (m_wizard.model().isEmpty())
        return QString::fromLatin1(kDefaultModel);
    return m_wizard.model();
}

void AgentCreationWizardViewState::choosePickerValue(const QString &value)
{
    if (value == QLatin1String(kDefaultModel)) {
        m_wizard.setModel(QString());
        setIsCustomModel(false);
    } else if (value == QLatin1String(kCustomModel)) {
        setIsCustomModel(true);
        m_wizard.setModel(QString());
    } else {
        m_wizard.setModel(value);
        setIsCustomModel(false);
    }
}

void AgentCreationWizardViewState::loadModelList()
{
    // Each call raises the generation, so a fetch still running from an earlier call finds a
    // mismatch and drops its result.
    const quint64 generation = ++m_modelGeneration;
    const QString command = m_wizard.connector();
    for (const Connector &connector : m_wizard.detectedConnectors()) {
        if (connector.command != command)
            continue;
        // Only the first connector with the chosen command decides; a non-API one leaves the loop
        // for the no-fetch path.
        if (connector.connectorType != ConnectorType::api)
            break;
        setIsFetchingModels(true);
        // The old list is emptied first, so while waiting the section shows the built-in list or
        // progress.
        setDynamicModels({});
        detach(fetchModels(connector, command, generation), lcAgentCreationWizardVM(),
            QStringLiteral("Fetching models"));
        return;
    }
    setDynamicModels({});
    // Nothing is fetched for this choice: a list still coming for an earlier one is dropped.
    setIsFetchingModels(false);
}

QCoro::Task<> AgentCreationWizardViewState::fetchModels(
    Connector connector, QString command, quint64 generation)
{
    // The QPointer tells the coroutine, after it resumes, whether this object was destroyed while
    // it waited.
    QPointer<AgentCreationWizardViewState> self(this);
    QList<ConnectorModel> models;
    bool fetched = false;
    if (m_fetchModels) {
        try {
            QCoro::Task<QList<ConnectorModel>> fetch = m_fetchModels(connector);
            models = co_await std::move(fetch);
            fetched = true;
        } catch (const std::exception &error) {
            // Never shown: the built-in list stands in.
            qCDebug(lcAgentCreationWizardVM).noquote()
                << QStringLiteral("Model list of %1 unavailable, using the built-in one: %2")
                       .arg(command, Error::describe(error));
        }
    }
    // No fetcher and a fetch that threw both end in the built-in list.
    if (!fetched)
        models = Connector::defaultModels(command);
    // The self check runs first so m_modelGeneration is read only while the object exists; a fetch
    // started as generation 3 that finishes after a load raised it to 4 leaves the list and the
    // flag to that newer load.
    if (!self || generation != m_modelGeneration)
        co_return;
    setDynamicModels(models);
    setIsFetchingModels(false);
}
