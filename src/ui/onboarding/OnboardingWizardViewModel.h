#pragma once

#include "connectors/CLIDetector.h"
#include "model/Agent.h"
#include "model/Connector.h"
#include "model/ConnectorAuthStatus.h"
#include "model/ConnectorDetectionResult.h"
#include "model/ConnectorModel.h"
#include "model/DetectionStatus.h"
#include "model/SessionPurpose.h"
#include "ui/common/ObservableField.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AgentCreationWizardViewModel;
class AnalyticsManager;
class Clock;
class ConnectorDetectionRunner;
class ConnectorProbe;
class DatabaseManager;
class IntroductionGenerator;
class OnDeviceModel;
class RandomSource;
class SandboxManager;

// The state of the first-run onboarding wizard and every operation its screens call: the step
// machine, connector detection with the tools' sign-in states, the quick start (three drawn
// agents, their self-introductions and a first session) and the manual path (the embedded agent
// creation wizard, then a session). The screens keep no state of their own.
//
// Setters notify only on a change, except the four lists and `agentWizardVM`, which notify on
// every write. GUI thread only; the detection and the quick-start creation are coroutines that
// suspend on the GUI thread and check that this object still exists after every suspension, so
// it may be deleted while they run. Logs under colloquin.OnboardingWizardVM.
class OnboardingWizardViewModel : public QObject
{
    Q_OBJECT

public:
    enum class Step {
        welcome = 0,
        choice,
        agentCreation,
        agentReview,
        session,
        quickStartReview,
        quickStartProgress,
        done,
    };
    Q_ENUM(Step)

    using ConnectorDetectionResult = ::ConnectorDetectionResult;
    using DetectionStatus = ::DetectionStatus;
    // Agent id -> why its introduction was skipped.
    using IntroductionErrors = QHash<QString, QString>;
    // The models an API connector's server lists; may throw.
    using ModelFetcher = std::function<QCoro::Task<QList<ConnectorModel>>(Connector)>;

    // The step with this raw value; nothing outside 0 to 7.
    static std::optional<Step> stepFromRawValue(int rawValue);
    // All eight, in raw-value order.
    static const QList<Step> &allSteps();

    // What the wizard works with. Storage, the sandbox manager, the analytics facade and the
    // on-device model outlive every wizard; the others are shared so that a suspended task
    // keeps them alive when the wizard goes.
    struct Services
    {
        DatabaseManager *storage = nullptr;
        std::shared_ptr<ConnectorProbe> probe;
        std::shared_ptr<IntroductionGenerator> introductions;
        ModelFetcher fetchModels;
        std::shared_ptr<RandomSource> random;
        std::shared_ptr<Clock> clock;
        AnalyticsManager *analytics = nullptr;
        // None counts as unavailable.
        const OnDeviceModel *onDeviceModel = nullptr;
        // Used only by the embedded agent creation wizard (its sign-in).
        SandboxManager *sandbox = nullptr;
        // Chooses the agent name pool (see AgentNamePool::localeFor).
        QLocale namePoolLocale;
    };

    explicit OnboardingWizardViewModel(Services services, QObject *parent = nullptr);
    ~OnboardingWizardViewModel() override;

    // Whether this start should run onboarding: not when "onboarding.completed" is exactly
    // "true"; otherwise when no session is stored or the sessions cannot be read.
    static bool needsOnboarding(DatabaseManager &storage);

    COLLOQUIN_OBSERVABLE_FIELD(Step, currentStep, setCurrentStep) = Step::welcome;
    // As typed; never trimmed here.
    COLLOQUIN_OBSERVABLE_FIELD(QString, userName, setUserName);
    COLLOQUIN_OBSERVABLE_FIELD(std::optional<QString>, createdSessionId, setCreatedSessionId);
    COLLOQUIN_OBSERVABLE_FIELD(std::optional<QString>, createdSessionTitle, setCreatedSessionTitle);
    COLLOQUIN_OBSERVABLE_FIELD(bool, quickStartAgentsCreated, setQuickStartAgentsCreated) = false;
    COLLOQUIN_OBSERVABLE_FIELD(bool, quickStartSessionCreated, setQuickStartSessionCreated) = false;
    COLLOQUIN_OBSERVABLE_FIELD(int, introGenerationTotal, setIntroGenerationTotal) = 0;
    COLLOQUIN_OBSERVABLE_FIELD(int, introGenerationCurrent, setIntroGenerationCurrent) = 0;
    COLLOQUIN_OBSERVABLE_FIELD(IntroductionErrors, introGenerationErrors, setIntroGenerationErrors);
    COLLOQUIN_OBSERVABLE_FIELD(QString, manualSessionTitle, setManualSessionTitle);
    COLLOQUIN_OBSERVABLE_FIELD(SessionPurpose, manualSessionPurpose, setManualSessionPurpose)
        = SessionPurpose::FreeChat;
    COLLOQUIN_OBSERVABLE_FIELD(ConnectorAuthStatuses, connectorAuthStatuses, setConnectorAuthStatuses);

public:
    // Connectors found present and configured, in the order found (one per command), then the
    // saved API connectors.
    const QList<Connector> &detectedConnectors() const;
    void setDetectedConnectors(const QList<Connector> &connectors);
    // One row per probe, in probe order, then a row per saved API connector added.
    const QList<ConnectorDetectionResult> &detectionResults() const;
    void setDetectionResults(const QList<ConnectorDetectionResult> &results);
    // The agents created during this onboarding (all stored), oldest first.
    const QList<Agent> &createdAgents() const { return m_createdAgents; }
    void setCreatedAgents(const QList<Agent> &agents);
    // The three agents the quick start proposes; not stored.
    const QList<Agent> &quickStartCandidates() const { return m_quickStartCandidates; }
    void setQuickStartCandidates(const QList<Agent> &candidates);
    // The embedded agent creation wizard while one is open. The shared handle lets a view keep
    // the wizard alive until the view that shows it is gone.
    AgentCreationWizardViewModel *agentWizardVM() const { return m_agentWizardVM.get(); }
    std::shared_ptr<AgentCreationWizardViewModel> agentWizardVMHandle() const { return m_agentWizardVM; }

    DatabaseManager &dbManager() const { return *m_services.storage; }
    const Services &services() const { return m_services; }

    // --- Steps ------------------------------------------------------------------------------

    // Whether the forward button may act on the current step.
    bool canProceed() const;
    void goNext();
    void goBack();
    // The embedded wizard stored `agent`: it joins the list and the review step shows it.
    void addCreatedAgent(const Agent &agent);
    // Deletes the agent at `index` from storage and, when that worked, from the list; an index
    // past the end does nothing.
    void removeCreatedAgent(qsizetype index);
    // Records onboarding as done ("onboarding.completed", the trimmed name) and sends
    // "onboarding.completed". The step stays.
    void completeOnboarding();

    // --- Connectors -------------------------------------------------------------------------

    // Whether new agents may get this connector: never the on-device model, a tool that needs
    // the app's own sign-in only while signed in, every other one.
    bool isUsable(const Connector &connector) const;
    // The command new agents get when no connector is usable.
    QString fallbackCommand() const;
    // Rereads the sign-in states of the tools that need the app's own from their credential files.
    void refreshAuthStatuses();
    // Resets the rows to pending and starts a detection; returns at once. A later start makes
    // every earlier run stale: its remaining answers are dropped.
    void startDetection();

    // --- Quick start ------------------------------------------------------------------------

    // Draws three new candidates: names, persona presets, avatars and usable connectors.
    void startQuickStart();
    // Moves to the progress step and starts storing the candidates; returns at once.
    void startQuickStartCreation();
    // Stores "はじめてのチャット" with every created agent, the first as facilitator, in one
    // transaction.
    void createQuickStartSession();

    // --- Manual path ------------------------------------------------------------------------

    // Opens a fresh embedded agent creation wizard, filled with what the onboarding knows.
    void startAgentCreation();
    // Stores the session of the session step with every created agent and moves to done.
    void createManualSession();

    // --- Self-introductions -----------------------------------------------------------------

    // The agent names new agents draw from, in the user's language.
    static const QStringList &agentNamePool(const QLocale &locale);

    struct IntroductionServices
    {
        std::shared_ptr<IntroductionGenerator> generator;
        ModelFetcher fetchModels;
        std::shared_ptr<RandomSource> random;
        // Set once nobody waits for the outcome any more: no further attempt starts.
        std::shared_ptr<const bool> abandoned;
    };
    struct IntroductionOutcome
    {
        // Absent when every attempt failed.
        std::optional<QString> introduction;
        // The agent as it produced the introduction (its connector and model may differ), or
        // the agent given when none did; `introduction` is always absent in it.
        Agent agent;
    };
    // A self-introduction for `agent`: its own connector first when `connectors` holds it, then
    // up to two (three without it) others in random order; per connector up to three models.
    // Touches no view-model state, stores nothing and never throws.
    static QCoro::Task<IntroductionOutcome> generateIntroductionWithFallback(
        Agent agent, QList<Connector> connectors, IntroductionServices services);
    // The models tried on `connector` for `agent`, each absent entry meaning the default. Only
    // API connectors without a built-in list ask their server.
    static QCoro::Task<std::optional<QList<std::optional<QString>>>> introductionModels(
        Agent agent, Connector connector, ModelFetcher fetchModels);

Q_SIGNALS:
    void currentStepChanged();
    void userNameChanged();
    void detectedConnectorsChanged();
    void detectionResultsChanged();
    void createdAgentsChanged();
    void createdSessionIdChanged();
    void createdSessionTitleChanged();
    void quickStartAgentsCreatedChanged();
    void quickStartSessionCreatedChanged();
    void quickStartCandidatesChanged();
    void introGenerationTotalChanged();
    void introGenerationCurrentChanged();
    void introGenerationErrorsChanged();
    void agentWizardVMChanged();
    void manualSessionTitleChanged();
    void manualSessionPurposeChanged();
    void connectorAuthStatusesChanged();
    // A detection run has applied its last result (tests and screens that wait for it).
    void detectionFinished();

private:
    void setAgentWizardVM(std::shared_ptr<AgentCreationWizardViewModel> wizard);
    // The stored connectors that are usable, in stored order; a read error gives none.
    QList<Connector> usableStoredConnectors() const;
    // Stores a session with every created agent; its id when that worked, else logs
    // `failureText` with the reason.
    std::optional<QString> storeSession(const QString &title, SessionPurpose purpose, const char *failureText);

    void finishDetection();
    bool onDeviceAvailable() const;

    QCoro::Task<> runQuickStartCreation();

    Services m_services;
    // Shared with the introductions in progress; set when the wizard goes.
    std::shared_ptr<bool> m_abandoned = std::make_shared<bool>(false);
    // Shared with an embedded wizard that shows the run in progress (startAgentCreation).
    std::shared_ptr<ConnectorDetectionRunner> m_detection;
    QList<Agent> m_createdAgents;
    QList<Agent> m_quickStartCandidates;
    std::shared_ptr<AgentCreationWizardViewModel> m_agentWizardVM;
};
