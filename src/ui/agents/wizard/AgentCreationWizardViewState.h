#pragma once

#include "model/Connector.h"
#include "model/ConnectorModel.h"
#include "model/TraitPreset.h"
#include "ui/common/ObservableField.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class AgentCreationWizardViewModel;

// What one wizard view keeps for itself beside the wizard state: the selected persona category,
// the model picker's custom flag and the fetched model list. It survives every step change and
// goes with its view. It carries the view's rules that use it: the reactions to a step or
// connector change, the taps on category chips and preset cards, and the model section's list,
// fetch and picker. GUI thread only.
class AgentCreationWizardViewState : public QObject
{
    Q_OBJECT

public:
    // The custom chip's value of selectedPresetCategory.
    static constexpr char kCustomCategory[] = "__custom__";
    // The picker's two reserved values; neither ever reaches the wizard's model.
    static constexpr char kDefaultModel[] = "__default__";
    static constexpr char kCustomModel[] = "__custom__";

    // An API connector's model list; throws when it cannot be read.
    using ModelFetcher = std::function<QCoro::Task<QList<ConnectorModel>>(Connector)>;

    // Which control the model section shows.
    enum class ModelControl { textField, progress, picker };

    // Without `fetchModels` an API connector offers its built-in list.
    explicit AgentCreationWizardViewState(
        AgentCreationWizardViewModel &wizard, ModelFetcher fetchModels = {}, QObject *parent = nullptr);

    COLLOQUIN_OBSERVABLE_FIELD(QString, selectedPresetCategory, setSelectedPresetCategory);
    COLLOQUIN_OBSERVABLE_FIELD(bool, isCustomModel, setIsCustomModel) = false;
    COLLOQUIN_OBSERVABLE_FIELD(QList<ConnectorModel>, dynamicModels, setDynamicModels);
    COLLOQUIN_OBSERVABLE_FIELD(bool, isFetchingModels, setIsFetchingModels) = false;

public:
    AgentCreationWizardViewModel &wizard() const { return m_wizard; }

    // From now on, follows the wizard: a new step runs the step rules, a new connector reloads
    // the model list. The view calls it when it is first shown, so the values it starts with
    // run nothing.
    void startReacting();

    // Entering a step: the advanced step reloads the model list; the personality step without a
    // preset applies a random one and selects its category.
    void stepEntered();

    // The custom chip: custom mode, filled from a sample when the persona text is empty.
    void tapCustomChip();
    // A category chip: leaves custom mode, clearing the persona unless a preset is kept.
    void tapCategory(const QString &category);
    // A preset card: deselects it when it is the chosen one, else applies it.
    void tapPresetCard(const TraitPreset &preset);
    // The presets the grid shows now, in table order.
    QList<TraitPreset> shownPresets() const;
    bool isCustomCategorySelected() const;

    // The fetched list when it has entries, else the connector's built-in list.
    QList<ConnectorModel> effectiveModels() const;
    ModelControl modelControl() const;
    // The picker's value as derived from the state: a model id or one of the reserved values.
    QString pickerSelection() const;
    // Writes the picker's choice.
    void choosePickerValue(const QString &value);

    // Empties the fetched list and, for an API connector on offer, fetches its list. Only the
    // latest load may set the list and end isFetchingModels; a load that fetches nothing ends
    // a fetch in progress.
    void loadModelList();

Q_SIGNALS:
    void selectedPresetCategoryChanged();
    void isCustomModelChanged();
    void dynamicModelsChanged();
    void isFetchingModelsChanged();

private:
    QCoro::Task<> fetchModels(Connector connector, QString command, quint64 generation);

    AgentCreationWizardViewModel &m_wizard;
    ModelFetcher m_fetchModels;
    quint64 m_modelGeneration = 0;
    bool m_reacting = false;
};
