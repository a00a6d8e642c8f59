#pragma once

#include "clients/APIMessageConnector.h"
#include "model/Agent.h"
#include "model/AgentAvatar.h"
#include "model/AgentTestResult.h"
#include "model/CLITool.h"
#include "model/Connector.h"
#include "model/ConnectorModel.h"
#include "model/TraitPreset.h"
#include "model/TraitSelection.h"
#include "ui/common/ObservableField.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AgentConnectionTest;

// The agent editor's working copy of one agent. Setters notify only when the value changes;
// `testResult` notifies on every write. `load` keeps the agent's vacation and facilitator flags
// and `buildAgent` writes them back (a new agent: false). GUI thread only.
class AgentEditorViewModel : public QObject
{
    Q_OBJECT

public:
    // An API connector's model list; throws when it cannot be read.
    using ModelFetcher = std::function<QCoro::Task<QList<ConnectorModel>>(Connector)>;

    // Stores a picked image as a custom avatar file and gives its file name; throws an Error
    // whose description is the warning to show (AvatarFiles::importCustomImageAsync).
    using AvatarImporter = std::function<QCoro::Task<QString>(QString)>;

    // `test` runs the connection test; never null. Without `fetchModels` an API connector
    // offers its built-in list; without `importAvatar` no image can be uploaded.
    explicit AgentEditorViewModel(std::shared_ptr<AgentConnectionTest> test, ModelFetcher fetchModels = {},
        AvatarImporter importAvatar = {}, QObject *parent = nullptr);

    // The production fetcher: the connector's own listing with the stored credentials.
    static QCoro::Task<QList<ConnectorModel>> fetchWithAPI(
        Connector connector, APIMessageConnector::Dependencies dependencies);
    // The same for one sheet: its listings go through an access manager of their own, and the
    // ones still running when the sheet lets go of the fetcher are aborted.
    static ModelFetcher sheetFetcher(APIMessageConnector::Dependencies dependencies);
    ~AgentEditorViewModel() override;

    COLLOQUIN_OBSERVABLE_FIELD(QString, name, setName);
    COLLOQUIN_OBSERVABLE_FIELD(QString, connector, setConnector) = CLITool::preferred().command;
    COLLOQUIN_OBSERVABLE_FIELD(QString, persona, setPersona);
    COLLOQUIN_OBSERVABLE_FIELD(QString, personaName, setPersonaName);
    COLLOQUIN_OBSERVABLE_FIELD(TraitSelection, traits, setTraits);
    COLLOQUIN_OBSERVABLE_FIELD(AgentAvatar, avatar, setAvatar);
    COLLOQUIN_OBSERVABLE_FIELD(QString, model, setModel);
    COLLOQUIN_OBSERVABLE_FIELD(bool, webSearchEnabled, setWebSearchEnabled) = false;
    COLLOQUIN_OBSERVABLE_FIELD(bool, bashToolEnabled, setBashToolEnabled) = false;
    COLLOQUIN_OBSERVABLE_FIELD(QString, codexSandboxMode, setCodexSandboxMode)
        = QStringLiteral("workspace-write");
    COLLOQUIN_OBSERVABLE_FIELD(QString, geminiApprovalMode, setGeminiApprovalMode) = QStringLiteral("yolo");
    COLLOQUIN_OBSERVABLE_FIELD(QString, effort, setEffort);
    COLLOQUIN_OBSERVABLE_FIELD(bool, memoryEnabled, setMemoryEnabled) = true;
    COLLOQUIN_OBSERVABLE_FIELD(bool, showIntermediateMessages, setShowIntermediateMessages) = false;
    COLLOQUIN_OBSERVABLE_FIELD(std::optional<QString>, introduction, setIntroduction);
    COLLOQUIN_OBSERVABLE_FIELD(std::optional<QString>, presetId, setPresetId);
    COLLOQUIN_OBSERVABLE_FIELD(bool, isEditing, setIsEditing) = false;
    COLLOQUIN_OBSERVABLE_FIELD(std::optional<QString>, editingId, setEditingId);
    COLLOQUIN_OBSERVABLE_FIELD(bool, isTesting, setIsTesting) = false;
    COLLOQUIN_OBSERVABLE_FIELD(bool, isOnVacation, setIsOnVacation) = false;
    COLLOQUIN_OBSERVABLE_FIELD(bool, isFacilitator, setIsFacilitator) = false;
    COLLOQUIN_OBSERVABLE_FIELD(QList<ConnectorModel>, dynamicModels, setDynamicModels);
    COLLOQUIN_OBSERVABLE_FIELD(bool, isFetchingModels, setIsFetchingModels) = false;
    COLLOQUIN_OBSERVABLE_FIELD(bool, isCustomModel, setIsCustomModel) = false;

public:
    const std::optional<AgentTestResult> &testResult() const { return m_testResult; }
    // Always notifies, also for an equal value.
    void setTestResult(const std::optional<AgentTestResult> &result);

    // Fills the working copy from `agent`, or resets it to a new agent's values. Leaves
    // isTesting and testResult alone.
    void load(const std::optional<Agent> &agent);
    // The record to save; a new id at every call for a new agent.
    Agent buildAgent() const;
    void applyPreset(const TraitPreset &preset);

    // A name with something besides spaces and tabs, and a successful test.
    bool canSave() const;
    QString personaDisplayName() const;

    // Runs the connection test on the record built now; isTesting is true throughout and
    // testResult is cleared at the start and set at the end, unless the test was abandoned.
    QCoro::Task<> testConnection();
    // Stops a running test and drops its outcome (the sheet closed).
    void abandonTest();

    // Refreshes the model list for the selected connector (looked up in `connectors`). An API
    // connector starts a fetch; only the latest fetch may set the list and end
    // isFetchingModels, so a slow answer for an earlier choice is dropped. A command-line or
    // unknown connector clears the list and ends a fetch in progress.
    void loadModels(const QList<Connector> &connectors);

    // Imports the image the user picked (the view owns the file dialog) and, on success, makes
    // it the working copy's avatar. The warning to show, or the empty text on success; the
    // avatar is unchanged on a failure.
    QCoro::Task<QString> uploadAvatarImage(QString path);

Q_SIGNALS:
    void nameChanged();
    void connectorChanged();
    void personaChanged();
    void personaNameChanged();
    void traitsChanged();
    void avatarChanged();
    void modelChanged();
    void webSearchEnabledChanged();
    void bashToolEnabledChanged();
    void codexSandboxModeChanged();
    void geminiApprovalModeChanged();
    void effortChanged();
    void memoryEnabledChanged();
    void showIntermediateMessagesChanged();
    void introductionChanged();
    void presetIdChanged();
    void isEditingChanged();
    void editingIdChanged();
    void isTestingChanged();
    void isOnVacationChanged();
    void isFacilitatorChanged();
    void dynamicModelsChanged();
    void isFetchingModelsChanged();
    void isCustomModelChanged();
    void testResultChanged();

private:
    QCoro::Task<> fetchModelsTask(Connector connector, quint64 generation);

    std::shared_ptr<AgentConnectionTest> m_test;
    ModelFetcher m_fetchModels;
    AvatarImporter m_importAvatar;
    quint64 m_modelGeneration = 0;
    std::optional<AgentTestResult> m_testResult;
    // Bumped by every test start and by abandonTest; an outcome from an older one is dropped.
    quint64 m_testGeneration = 0;
};
