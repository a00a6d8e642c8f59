#pragma once

#include "connectors/CLIDetector.h"
#include "model/Agent.h"
#include "model/AgentAvatar.h"
#include "model/CLITool.h"
#include "model/Connector.h"
#include "model/ConnectorAuthStatus.h"
#include "model/ConnectorDetectionResult.h"
#include "model/TraitPreset.h"
#include "model/TraitSelection.h"
#include "ui/common/ObservableField.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class Clock;
class ConnectorDetectionRunner;
class ConnectorProbe;
class DatabaseManager;
class IntroductionGenerator;
class RandomSource;
class SandboxManager;

// The state of one run of the agent creation wizard: the fields of the agent being made, the
// connectors on offer with their detection rows and sign-in states, the self-introduction and
// the step shown. Nothing is stored until `createAgent`. Every field is publicly settable (the
// onboarding fills them itself); a setter notifies only when the value changes, except the two
// connector lists, which notify on every write. GUI thread only. Logs under
// colloquin.AgentCreationWizardVM.
class AgentCreationWizardViewModel : public QObject
{
    Q_OBJECT

public:
    enum class Step { name = 0, avatar, personality, connector, advanced, generating, completion };
    Q_ENUM(Step)

    // The step with this raw value; nothing for a value outside 0 to 6.
    static std::optional<Step> stepFromRawValue(int rawValue);
    // All seven, in raw-value order.
    static const QList<Step> &allSteps();

    // One of the sample custom personas the custom chip draws from.
    struct SamplePersona
    {
        QString personaName;
        QString persona;
        TraitSelection traits;
    };
    static const QList<SamplePersona> &samplePersonas();

    // What the wizard works with. The probe, generator, random source and clock are shared so
    // that an awaited call keeps them alive when the wizard closes meanwhile; storage and the
    // sandbox manager outlive every wizard.
    struct Services
    {
        DatabaseManager *storage = nullptr;
        std::shared_ptr<ConnectorProbe> probe;
        SandboxManager *sandbox = nullptr;
        std::shared_ptr<IntroductionGenerator> introductions;
        std::shared_ptr<RandomSource> random;
        std::shared_ptr<Clock> clock;
        // Chooses the name pool.
        QLocale locale;
    };

    explicit AgentCreationWizardViewModel(Services services, QObject *parent = nullptr);
    ~AgentCreationWizardViewModel() override;

    COLLOQUIN_OBSERVABLE_FIELD(Step, currentStep, setCurrentStep) = Step::name;
    COLLOQUIN_OBSERVABLE_FIELD(QString, name, setName);
    COLLOQUIN_OBSERVABLE_FIELD(AgentAvatar, avatar, setAvatar);
    COLLOQUIN_OBSERVABLE_FIELD(std::optional<QString>, presetId, setPresetId);
    COLLOQUIN_OBSERVABLE_FIELD(QString, persona, setPersona);
    COLLOQUIN_OBSERVABLE_FIELD(QString, personaName, setPersonaName);
    COLLOQUIN_OBSERVABLE_FIELD(bool, isCustomPersona, setIsCustomPersona) = false;
    COLLOQUIN_OBSERVABLE_FIELD(TraitSelection, traits, setTraits);
    COLLOQUIN_OBSERVABLE_FIELD(QString, connector, setConnector) = CLITool::preferred().command;
    COLLOQUIN_OBSERVABLE_FIELD(QString, model, setModel);
    COLLOQUIN_OBSERVABLE_FIELD(bool, webSearchEnabled, setWebSearchEnabled) = false;
    COLLOQUIN_OBSERVABLE_FIELD(bool, bashToolEnabled, setBashToolEnabled) = false;
    COLLOQUIN_OBSERVABLE_FIELD(QString, codexSandboxMode, setCodexSandboxMode)
        = QStringLiteral("workspace-write");
    COLLOQUIN_OBSERVABLE_FIELD(QString, geminiApprovalMode, setGeminiApprovalMode) = QStringLiteral("yolo");
    COLLOQUIN_OBSERVABLE_FIELD(QString, effort, setEffort);
    COLLOQUIN_OBSERVABLE_FIELD(bool, showIntermediateMessages, setShowIntermediateMessages) = false;
    COLLOQUIN_OBSERVABLE_FIELD(bool, isDetecting, setIsDetecting) = false;
    COLLOQUIN_OBSERVABLE_FIELD(ConnectorAuthStatuses, connectorAuthStatuses, setConnectorAuthStatuses);
    COLLOQUIN_OBSERVABLE_FIELD(bool, isGenerating, setIsGenerating) = false;
    COLLOQUIN_OBSERVABLE_FIELD(std::optional<QString>, generatedIntro, setGeneratedIntro);
    COLLOQUIN_OBSERVABLE_FIELD(std::optional<QString>, generationError, setGenerationError);
    COLLOQUIN_OBSERVABLE_FIELD(std::optional<QString>, saveError, setSaveError);
    // The stored agents' names as comparison keys (see nameKey).
    COLLOQUIN_OBSERVABLE_FIELD(QSet<QString>, existingAgentNames, setExistingAgentNames);

public:
    // The connectors on offer, in offer order, and one detection row per connector probed or
    // offered. Every write notifies.
    const QList<Connector> &detectedConnectors() const;
    void setDetectedConnectors(const QList<Connector> &connectors);
    const QList<ConnectorDetectionResult> &detectionResults() const;
    void setDetectionResults(const QList<ConnectorDetectionResult> &results);

    DatabaseManager &storage() const { return *m_services.storage; }

    // How names are compared: lower-cased, in Unicode normal form C.
    static QString nameKey(const QString &name);

    // --- Names, avatar, persona ---------------------------------------------------------------

    // Reads the stored agents' names into existingAgentNames; a failed read gives none.
    void loadExistingAgentNames();
    // The trimmed name is not empty and a stored agent has it.
    bool isNameDuplicate() const;
    // Sets `name` to a pool name that no stored agent, none of `avoid` and not the user's own
    // name has; any pool name when all are taken; "エージェント" when the pool is empty.
    void suggestRandomName(const QSet<QString> &avoid = {});
    // Sets `avatar` to a preset not in `avoid`; any preset when all are.
    void pickRandomAvatar(const QSet<QString> &avoid = {});

    std::optional<TraitPreset> selectedPreset() const;
    void applyPreset(const TraitPreset &preset);
    // Applies a preset chosen at random and gives its category; nothing when there is none.
    std::optional<QString> applyRandomPreset();
    void clearPreset();
    // A custom persona from one of the samples, chosen at random.
    void randomizeCustomPersona();
    bool hasAnyTrait() const;

    // --- Step flow ---------------------------------------------------------------------------

    // Whether the current step's entries let the user go on.
    bool canProceed() const;
    bool canProceed(Step step) const;
    // One step forward (from advanced this starts the introduction) or back; neither consults
    // canProceed.
    void goNext();
    void goBack();

    // A new agent from the fields now: a new id and creation time at every call.
    Agent buildAgent() const;

    // Builds the agent and inserts it. The stored agent; nothing when the insert failed
    // (saveError then holds the reason) or this wizard has stored its agent already.
    std::optional<Agent> createAgent();
    bool hasCreatedAgent() const { return m_hasCreatedAgent; }

    // --- Connectors ---------------------------------------------------------------------------

    // Runs the wizard's own detection when nothing is on offer; returns at once. Ignored while
    // a detection runs.
    void startConnectorDetection();
    // Lets that detection show `source`'s run in progress instead of probing again, when it is
    // still `source`'s latest run by then (see ConnectorDetectionRunner::followRunInProgress).
    void followDetectionInProgress(std::shared_ptr<ConnectorDetectionRunner> source);
    // Rereads the sign-in states of the tools that need the app's own sign-in.
    void refreshAuthStatuses();
    bool isConnectorAuthenticated(const QString &command) const;
    // The commands on offer that can serve now, in offer order.
    QStringList availableConnectors() const;
    // Writes the tool's sign-in script and opens it in a terminal; the outcome goes to
    // connectorAuthStatuses (inProgress, or an error with its text).
    void startAuthentication(const QString &command);

    // --- Self-introduction --------------------------------------------------------------------

    // Asks the generator for the introduction of the agent built now. Only the latest run
    // writes its outcome; going back from the generating step makes every earlier run stale.
    QCoro::Task<> generateIntroduction();
    // Shows the generating step and starts a generation; returns at once.
    void retryGeneration();

Q_SIGNALS:
    void currentStepChanged();
    void nameChanged();
    void avatarChanged();
    void presetIdChanged();
    void personaChanged();
    void personaNameChanged();
    void isCustomPersonaChanged();
    void traitsChanged();
    void connectorChanged();
    void modelChanged();
    void webSearchEnabledChanged();
    void bashToolEnabledChanged();
    void codexSandboxModeChanged();
    void geminiApprovalModeChanged();
    void effortChanged();
    void showIntermediateMessagesChanged();
    void detectedConnectorsChanged();
    void detectionResultsChanged();
    void isDetectingChanged();
    void connectorAuthStatusesChanged();
    void isGeneratingChanged();
    void generatedIntroChanged();
    void generationErrorChanged();
    void saveErrorChanged();
    void existingAgentNamesChanged();

private:
    void startGeneration();
    // Ends a detection: the sign-in states and the default choice of connector.
    void finishDetection();
    const Connector *offered(const QString &command) const;
    void setAuthStatus(const QString &command, const ConnectorAuthStatus &status);

    Services m_services;
    std::unique_ptr<ConnectorDetectionRunner> m_detection;
    // Moved on by every start of a generation and by going back from the generating step.
    quint64 m_generationRun = 0;
    // The agent whose introduction is being generated, for stopping it when the wizard goes.
    std::optional<QString> m_generatingAgentId;
    bool m_hasCreatedAgent = false;
};
