/*
 * Holds the onboarding wizard's state and moves it between steps. The state includes the user
 * name, the agents created on the manual path, the quick-start candidates and the session that
 * ends either path. Connector detection runs in a ConnectorDetectionRunner owned here, and its
 * signals are forwarded as this model's own. startAgentCreation gives each fresh
 * AgentCreationWizardViewModel snapshots of the runner's results. goNext and goBack encode the
 * step graph and canProceed gates forward movement. Storage writes catch and log their exceptions
 * instead of passing them on.
 */
#include "ui/onboarding/OnboardingWizardViewModel.h"

#include "app/AnalyticsManager.h"
#include "common/Error.h"
#include "common/Id.h"
#include "common/Logging.h"
#include "common/Text.h"
#include "model/AgentNamePool.h"
#include "runner/IntroductionGenerator.h"
#include "storage/AgentRepository.h"
#include "storage/DatabaseManager.h"
#include "storage/SessionRepository.h"
#include "storage/SettingsRepository.h"
#include "ui/agents/wizard/AgentCreationWizardViewModel.h"
#include "ui/connectors/ConnectorDetectionRunner.h"

#include <QSet>

COLLOQUIN_LOG(lcOnboardingWizardVM, "OnboardingWizardVM")

namespace {

// Settings keys. The completion flag counts only when stored as exactly "true".
const QString kCompletedKey = QStringLiteral("onboarding.completed");
const QString kUserNameKey = QStringLiteral("onboarding.userName");

} // namespace

OnboardingWizardViewModel::OnboardingWizardViewModel(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // The runner shares this model's storage, probe, clock and on-device model.
    ConnectorDetectionRunner::Services detection;
    detection.storage = m_services.storage;
    detection.probe = m_services.probe;
    detection.clock = m_services.clock;
    detection.onDeviceModel = m_services.onDeviceModel;
    // Earlier finds stay: a repeated detection replaces them by command.
    ConnectorDetectionRunner::Options options;
    options.replaceByCommand = true;
    m_detection
        = std::make_shared<ConnectorDetectionRunner>(std::move(detection), options, lcOnboardingWizardVM());
    // The runner's signals are re-emitted as this model's own, so views listen only to the wizard.
    connect(m_detection.get(), &ConnectorDetectionRunner::detectedChanged, this,
        &OnboardingWizardViewModel::detectedConnectorsChanged);
    connect(m_detection.get(), &ConnectorDetectionRunner::rowsChanged, this,
        &OnboardingWizardViewModel::detectionResultsChanged);
    connect(m_detection.get(), &ConnectorDetectionRunner::finished, this,
        &OnboardingWizardViewModel::finishDetection);
}

OnboardingWizardViewModel::~OnboardingWizardViewModel()
{
    // Nothing may keep running for a wizard that is gone.
    *m_abandoned = true;
    if (m_services.introductions) {
        // Introductions still pending for agents created here are abandoned, one call per agent
        // id.
        for (const Agent &agent : std::as_const(m_createdAgents))
            m_services.introductions->abandon(agent.id);
    }
}

std::optional<OnboardingWizardViewModel::Step> OnboardingWizardViewModel::stepFromRawValue(int rawValue)
{
    // Values in the closed range from welcome to done are accepted. Anything else gives nullopt.
    if (rawValue < int(Step::welcome) || rawValue > int(Step::done))
        return std::nullopt;
    return Step(rawValue);
}

const QList<OnboardingWizardViewModel::Step> &OnboardingWizardViewModel::allSteps()
{
    // This order is also the order in which the view stacks its pages.
    static const QList<Step> steps {Step::welcome, Step::choice, Step::agentCreation, Step::agentReview,
        Step::session, Step::quickStartReview, Step::quickStartProgress, Step::done};
    return steps;
}

bool OnboardingWizardViewModel::needsOnboarding(DatabaseManager &storage)
{
    try {
        // A stored flag of "true" ends the check early. Any other value, or none, falls through to
        // the sessions.
        if (storage.settings().get(kCompletedKey) == QStringLiteral("true"))
            return false;
    } catch (const std::exception &error) {
        // Counts as not completed: the sessions decide.
        qCDebug(lcOnboardingWizardVM).noquote()
            << QStringLiteral("Reading %1 failed: %2").arg(kCompletedKey, Error::describe(error));
    }
    try {
        // With no completion flag, onboarding is needed only when there are no sessions. For
        // example, a missing flag with one session stored gives false.
        return storage.sessions().isEmpty();
    } catch (const std::exception &error) {
        // Unreadable sessions count as none: onboarding is offered.
        qCDebug(lcOnboardingWizardVM).noquote()
            << QStringLiteral("Reading the sessions failed: %1").arg(Error::describe(error));
        return true;
    }
}

const QList<Connector> &OnboardingWizardViewModel::detectedConnectors() const
{
    // Results live in the runner. These accessors and setters pass straight through to it.
    return m_detection->detected();
}

void OnboardingWizardViewModel::setDetectedConnectors(const QList<Connector> &connectors)
{
    m_detection->setDetected(connectors);
}

const QList<ConnectorDetectionResult> &OnboardingWizardViewModel::detectionResults() const
{
    return m_detection->rows();
}

void OnboardingWizardViewModel::setDetectionResults(const QList<ConnectorDetectionResult> &results)
{
    m_detection->setRows(results);
}

void OnboardingWizardViewModel::setCreatedAgents(const QList<Agent> &agents)
{
    // Replaces the whole list and signals once.
    m_createdAgents = agents;
    Q_EMIT createdAgentsChanged();
}

void OnboardingWizardViewModel::setQuickStartCandidates(const QList<Agent> &candidates)
{
    m_quickStartCandidates = candidates;
    Q_EMIT quickStartCandidatesChanged();
}

void OnboardingWizardViewModel::setAgentWizardVM(std::shared_ptr<AgentCreationWizardViewModel> wizard)
{
    // A view may still hold the previous wizard through its handle; it goes with the last one.
    m_agentWizardVM = std::move(wizard);
    Q_EMIT agentWizardVMChanged();
}

// --- Steps ----------------------------------------------------------------------------------

bool OnboardingWizardViewModel::canProceed() const
{
    // Each case returns. The line after the switch covers a value outside the enum.
    switch (m_currentStep) {
    case Step::welcome:
        // A name of only spaces, such as "  ", does not let the user proceed.
        return !Text::trimmed(m_userName).isEmpty();
    case Step::agentCreation:
        return false;
    case Step::quickStartReview:
        return !m_quickStartCandidates.isEmpty();
    case Step::quickStartProgress:
        // Forward stays disabled until the quick-start session exists.
        return m_quickStartSessionCreated;
    case Step::choice:
    case Step::agentReview:
    case Step::session:
    case Step::done:
        return true;
    }
    return true;
}

void OnboardingWizardViewModel::goNext()
{
    switch (m_currentStep) {
    case Step::welcome:
        setCurrentStep(Step::choice);
        return;
    case Step::agentReview:
        setCurrentStep(Step::session);
        return;
    case Step::session:
        // Goes to done even when storing the session fails.
        createManualSession();
        return;
    case Step::quickStartReview:
        startQuickStartCreation();
        return;
    // These steps have no forward move here. The choice step advances through the choice page's
    // own signals.
    case Step::choice:
    case Step::agentCreation:
    case Step::quickStartProgress:
    case Step::done:
        return;
    }
}

void OnboardingWizardViewModel::goBack()
{
    switch (m_currentStep) {
    case Step::choice:
        setCurrentStep(Step::welcome);
        return;
    case Step::agentCreation:
        // The wizard is dropped first, then the step returns to the review if any agent exists,
        // otherwise to the choice of path.
        setAgentWizardVM(nullptr);
        setCurrentStep(m_createdAgents.isEmpty() ? Step::choice : Step::agentReview);
        return;
    case Step::agentReview:
        // With agents as without: back to the choice of path. The agents stay stored and listed.
        setCurrentStep(Step::choice);
        return;
    case Step::session:
        setCurrentStep(Step::agentReview);
        return;
    case Step::quickStartReview:
        setCurrentStep(Step::choice);
        return;
    case Step::welcome:
    case Step::quickStartProgress:
    case Step::done:
        return;
    }
}

void OnboardingWizardViewModel::addCreatedAgent(const Agent &agent)
{
    // The order matters: listeners see the new agent, then the wizard is cleared, then the review
    // step is shown.
    m_createdAgents.append(agent);
    Q_EMIT createdAgentsChanged();
    setAgentWizardVM(nullptr);
    setCurrentStep(Step::agentReview);
}

void OnboardingWizardViewModel::removeCreatedAgent(qsizetype index)
{
    // An index out of range does nothing.
    if (index < 0 || index >= m_createdAgents.size())
        return;
    try {
        dbManager().agents().remove(m_createdAgents.at(index).id);
    } catch (const std::exception &error) {
        // The agent is still stored, so it stays listed: the screen shows what exists.
        qCCritical(lcOnboardingWizardVM).noquote()
            << QStringLiteral("Failed to delete agent: %1").arg(Error::describe(error));
        return;
    }
    // Removed from the list only after the storage delete succeeds.
    m_createdAgents.removeAt(index);
    Q_EMIT createdAgentsChanged();
}

void OnboardingWizardViewModel::completeOnboarding()
{
    // The trimmed name is what is stored and logged.
    const QString name = Text::trimmed(m_userName);
    const auto store = [this](const QString &key, const QString &value) {
        try {
            dbManager().settings().set(key, value);
        } catch (const std::exception &error) {
            // Onboarding still ends; without the flag the next start may offer it again.
            qCWarning(lcOnboardingWizardVM).noquote()
                << QStringLiteral("Failed to save %1: %2").arg(key, Error::describe(error));
        }
    };
    // The flag is always written. The name is written only when it is not empty after trimming.
    store(kCompletedKey, QStringLiteral("true"));
    if (!name.isEmpty())
        store(kUserNameKey, name);
    qCInfo(lcOnboardingWizardVM).noquote() << QStringLiteral("Onboarding completed for user: %1").arg(name);
    // Analytics is optional and is skipped when not provided.
    if (m_services.analytics)
        m_services.analytics->track(AnalyticsManager::Event::OnboardingCompleted);
}

// --- Manual path ----------------------------------------------------------------------------

void OnboardingWizardViewModel::startAgentCreation()
{
    AgentCreationWizardViewModel::Services services;
    services.storage = m_services.storage;
    services.probe = m_services.probe;
    services.sandbox = m_services.sandbox;
    services.introductions = m_services.introductions;
    services.random = m_services.random;
    services.clock = m_services.clock;
    services.locale = m_services.namePoolLocale;
    auto wizard = std::make_shared<AgentCreationWizardViewModel>(std::move(services));
    // Loads the stored agents' names into the new wizard.
    wizard->loadExistingAgentNames();
    // Snapshots: later detection results reach neither this wizard nor its rows...
    wizard->setDetectedConnectors(detectedConnectors());
    wizard->setDetectionResults(detectionResults());
    wizard->setConnectorAuthStatuses(m_connectorAuthStatuses);
    // ...except that a wizard which would detect on its own (nothing on offer when its connector
    // step comes) shows the run still in progress here rather than probing everything again.
    wizard->followDetectionInProgress(m_detection);
    QSet<QString> names;
    QSet<QString> avatars;
    // The names and preset avatar sources already used by agents created here go to the wizard's
    // random suggestions.
    for (const Agent &agent : m_createdAgents) {
        names.insert(agent.name);
        if (agent.avatar.isPreset())
            avatars.insert(agent.avatar.source().value);
    }
    wizard->suggestRandomName(names);
    wizard->pickRandomAvatar(avatars);
    // The first usable detected connector is preselected. If none is usable, no connector is set.
    for (const Connector &connector : detectedConnectors()) {
        if (isUsable(connector)) {
            wizard->setConnector(connector.command);
            break;
        }
    }
    // The wizard is published before the step changes, so the view has built its embedded wizard
    // by the time agentCreation is shown.
    setAgentWizardVM(std::move(wizard));
    setCurrentStep(Step::agentCreation);
}

void OnboardingWizardViewModel::createManualSession()
{
    QString title = Text::trimmed(m_manualSessionTitle);
    // An empty or all-space title becomes "新しいチャット".
    if (title.isEmpty())
        title = tr("新しいチャット");
    // On failure the created session id and title are left unchanged, and the step still moves to
    // done.
    if (const std::optional<QString> id
        = storeSession(title, m_manualSessionPurpose, "Failed to create manual session: %1")) {
        setCreatedSessionId(id);
        setCreatedSessionTitle(title);
    }
    setCurrentStep(Step::done);
}

std::optional<QString> OnboardingWizardViewModel::storeSession(
    const QString &title, SessionPurpose purpose, const char *failureText)
{
    Session session;
    // Each call stores a new session with a fresh id.
    session.id = newId();
    session.title = title;
    session.userName = m_userName;
    session.purpose = purpose;
    QStringList members;
    // Members follow creation order. The first created agent becomes the facilitator, and with no
    // agents there is no facilitator.
    for (const Agent &agent : m_createdAgents)
        members.append(agent.id);
    const std::optional<QString> facilitator
        = members.isEmpty() ? std::nullopt : std::optional<QString>(members.first());
    try {
        // The session row and its members in one transaction: a failure leaves neither.
        dbManager().sessions().create(session, members, facilitator, {});
    } catch (const std::exception &error) {
        qCCritical(lcOnboardingWizardVM).noquote()
            << QString::fromLatin1(failureText).arg(Error::describe(error));
        return std::nullopt;
    }
    // On success the caller receives the new session's id.
    return session.id;
}

// --- Name pool ------------------------------------------------------------------------------

const QStringList &OnboardingWizardViewModel::agentNamePool(const QLocale &locale)
{
    // Delegates to AgentNamePool for the given locale.
    return AgentNamePool::forLocale(locale);
}
