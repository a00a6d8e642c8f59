/*
 * Holds the agent list screen's state: the stored agents and connectors, the agent being edited
 * and whether connector detection runs. Writes go synchronously to DatabaseManager and then reload
 * both lists through loadAgents. Deletion instead runs the repository removal on a QtConcurrent
 * worker and awaits its future. Follow-up work whose result nobody waits for, such as ensuring
 * notes files per session or detecting connectors, is started with detach. Coroutines hold a
 * QPointer and stop touching members once the view model is gone.
 */
#include "ui/agents/AgentListViewModel.h"

#include "common/Detach.h"
#include "common/Error.h"
#include "common/Logging.h"
#include "connectors/ProcessManager.h"
#include "runner/AgentTurnRunner.h"
#include "storage/DatabaseError.h"
#include "storage/DatabaseManager.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QtConcurrent>

COLLOQUIN_LOG(lcAgentListVM, "AgentListVM")

namespace {

// Carries a removal failure back from the worker thread as text, so the exception is not raised on
// the pool thread; no error means success.
struct RemovalOutcome
{
    std::optional<QString> error;
};

RemovalOutcome removeAgent(AgentRepository *agents, const QString &agentId)
{
    // Runs on a pool thread; each std::exception is caught here, so the future resolves to an
    // outcome instead of carrying the exception.
    try {
        agents->remove(agentId);
        return {};
    } catch (const std::exception &error) {
        return {Error::describe(error)};
    }
}

QFuture<RemovalOutcome> startRemoval(AgentRepository *agents, const QString &agentId)
{
    // The id is copied into the task, and the repository pointer must stay valid until the removal
    // ends.
    return QtConcurrent::run(removeAgent, agents, agentId);
}

} // namespace

AgentListViewModel::AgentListViewModel(DatabaseManager &storage, ProcessManager &processes,
    AgentTurnRunner &runner, DeletionRecorder recordDeletion, CLIDetector::Context detection, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
    , m_processes(processes)
    , m_runner(runner)
    , m_recordDeletion(std::move(recordDeletion))
    , m_detection(std::move(detection))
{
}

void AgentListViewModel::setAgents(QList<Agent> agents)
{
    // Equal lists emit nothing, so reloading unchanged data does not notify the views.
    if (agents == m_agents)
        return;
    m_agents = std::move(agents);
    Q_EMIT agentsChanged();
}

void AgentListViewModel::setConnectors(QList<Connector> connectors)
{
    if (connectors == m_connectors)
        return;
    m_connectors = std::move(connectors);
    Q_EMIT connectorsChanged();
}

void AgentListViewModel::setShowingAgentEditor(bool showing)
{
    if (showing == m_showingAgentEditor)
        return;
    m_showingAgentEditor = showing;
    Q_EMIT showingAgentEditorChanged();
}

void AgentListViewModel::setDetecting(bool detecting)
{
    if (detecting == m_isDetectingConnectors)
        return;
    m_isDetectingConnectors = detecting;
    Q_EMIT isDetectingConnectorsChanged();
}

void AgentListViewModel::loadAgents()
{
    // If loading the agents fails, connectors are not reloaded and m_loaded keeps its previous
    // value; the failure is only logged.
    try {
        setAgents(m_storage.agents().fetchAll());
        setConnectors(m_storage.connectors().fetchAll());
        m_loaded = true;
    } catch (const Error &error) {
        qCCritical(lcAgentListVM).noquote()
            << QStringLiteral("Failed to load agents: %1").arg(error.description());
    }
}

QString AgentListViewModel::updateAgent(const Agent &agent)
{
    try {
        m_storage.agents().update(agent);
    } catch (const Error &error) {
        qCCritical(lcAgentListVM).noquote()
            << QStringLiteral("Failed to update agent: %1").arg(error.description());
        // The view shows this text; an empty text means success.
        return error.description();
    }
    loadAgents();
    // Runs after the reload; a new agent from createAgent skips this step.
    ensureNotesFiles(agent.id);
    return {};
}

QString AgentListViewModel::createAgent(const Agent &agent)
{
    try {
        m_storage.agents().insert(agent);
    } catch (const Error &error) {
        qCCritical(lcAgentListVM).noquote()
            << QStringLiteral("Failed to create agent: %1").arg(error.description());
        return error.description();
    }
    loadAgents();
    return {};
}

void AgentListViewModel::toggleVacation(const Agent &agent)
{
    try {
        // The new flag is the opposite of the record passed in, not of the stored row.
        m_storage.agents().setVacation(agent.id, !agent.isOnVacation);
    } catch (const Error &error) {
        qCCritical(lcAgentListVM).noquote()
            << QStringLiteral("Failed to toggle vacation: %1").arg(error.description());
        return;
    }
    loadAgents();
    ensureNotesFiles(agent.id);
}

void AgentListViewModel::editAgent(const Agent &agent)
{
    // Always notified: an agent record compares by value, but the sheet reopens on each call.
    m_editingAgent = agent;
    Q_EMIT editingAgentChanged();
    setShowingAgentEditor(true);
}

void AgentListViewModel::ensureNotesFiles(const QString &agentId)
{
    QStringList sessionIds;
    try {
        sessionIds = m_storage.sessions().sessionIds(agentId);
    } catch (const Error &) {
        return; // counts as no sessions
    }
    // No sessions means there is no task to start.
    if (sessionIds.isEmpty())
        return;
    detach(ensureNotesFilesTask(sessionIds), lcAgentListVM(), QStringLiteral("Ensuring notes files"));
}

QCoro::Task<> AgentListViewModel::ensureNotesFilesTask(QStringList sessionIds)
{
    // The runner outlives every view model; only the runner is touched after a suspension.
    AgentTurnRunner *runner = &m_runner;
    // Sessions are handled one after another; each await finishes before the next session starts.
    for (const QString &sessionId : sessionIds)
        co_await runner->ensureNotesFile(sessionId);
}

QCoro::Task<bool> AgentListViewModel::deleteAgent(QString agentId)
{
    // Runs first, whatever the removal's outcome: nothing of the agent may keep running.
    m_processes.cancelMatching(agentId);

    QPointer<AgentListViewModel> self(this);
    QFuture<RemovalOutcome> removal = startRemoval(&m_storage.agents(), agentId);
    RemovalOutcome outcome = co_await removal;
    // The removal completes whether or not the view model survives; without it the result is still
    // returned, but there is no reload, no deletion record and no signal.
    if (!self)
        co_return !outcome.error.has_value();
    if (outcome.error) {
        qCCritical(lcAgentListVM).noquote()
            << QStringLiteral("Failed to delete agent: %1").arg(*outcome.error);
        co_return false;
    }
    loadAgents();
    // The recorder is optional and runs only after a successful removal and reload, before
    // agentDeleted.
    if (m_recordDeletion)
        m_recordDeletion();
    Q_EMIT agentDeleted(agentId);
    co_return true;
}

void AgentListViewModel::detectConnectors()
{
    // Checked here and again in the coroutine before the flag is set; a call while detection runs
    // does nothing.
    if (m_isDetectingConnectors)
        return;
    detach(detectConnectorsAsync(), lcAgentListVM(), QStringLiteral("Detecting connectors"));
}

QCoro::Task<> AgentListViewModel::detectConnectorsAsync()
{
    if (m_isDetectingConnectors)
        co_return;
    setDetecting(true);
    QPointer<AgentListViewModel> self(this);
    QList<Connector> detected = co_await CLIDetector::detectAllAsync(m_detection);
    // If the view model is gone, the detected connectors are not stored and isDetectingConnectors
    // is not reset.
    if (!self)
        co_return;
    for (const Connector &connector : detected) {
        try {
            m_storage.connectors().upsert(connector);
        } catch (const Error &error) {
            // One failed store does not keep the others from being stored; the list still shows it.
            qCWarning(lcAgentListVM, "Failed to store detected connector %s: %s", qUtf8Printable(connector.command),
                qUtf8Printable(error.description()));
        }
    }
    // The list shows every stored connector, the API ones among them, and not only what this
    // detection found: the agent editor's picker offers what this list holds.
    try {
        setConnectors(m_storage.connectors().fetchAll());
    } catch (const Error &error) {
        qCCritical(lcAgentListVM, "Failed to load connectors: %s", qUtf8Printable(error.description()));
        // When the stored list cannot be read, the list falls back to only what was just detected.
        setConnectors(detected);
    }
    setDetecting(false);
}

QString AgentListViewModel::deleteConfirmationText(const Agent &agent) const
{
    qsizetype sessions = 0;
    try {
        sessions = m_storage.sessions().sessionIds(agent.id).size();
    } catch (const Error &) {
        sessions = 0;
    }
    // With at least one session the prompt also gives the session count as %2; otherwise it names
    // only the agent.
    if (sessions > 0)
        return tr("「%1」を削除しますか？\n\nこのエージェントは%"
                  "2件のセッションに参加しています。削除すると、過去のメッセージの送信者が「不明なユーザー」"
                  "として表示されます。")
            .arg(agent.name)
            .arg(sessions);
    return tr("「%1」を削除しますか？").arg(agent.name);
}
