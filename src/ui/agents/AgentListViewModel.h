#pragma once

#include "connectors/CLIDetector.h"
#include "model/Agent.h"
#include "model/Connector.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class AgentTurnRunner;
class DatabaseManager;
class ProcessManager;

// The agent sidebar's state: the agents and connectors its two tabs list, the agent the editor
// sheet edits, and the running connector detection; and the sidebar's changes to agents
// (create, update, delete, vacation) and connector detection. Failures are logged under
// colloquin.AgentListVM and, for writes the user waits on, returned as their description.
// GUI thread only; storage reads and writes run here except the deletion, which runs on a
// worker.
class AgentListViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool showingAgentEditor READ showingAgentEditor WRITE setShowingAgentEditor NOTIFY
            showingAgentEditorChanged)
    Q_PROPERTY(bool isDetectingConnectors READ isDetectingConnectors NOTIFY isDetectingConnectorsChanged)

public:
    // Records the "agent.deleted" usage event; the analytics facade applies its own opt-out
    // and start-up gate.
    using DeletionRecorder = std::function<void()>;

    AgentListViewModel(DatabaseManager &storage, ProcessManager &processes, AgentTurnRunner &runner,
        DeletionRecorder recordDeletion, CLIDetector::Context detection, QObject *parent = nullptr);

    const QList<Agent> &agents() const { return m_agents; }
    const QList<Connector> &connectors() const { return m_connectors; }
    bool showingAgentEditor() const { return m_showingAgentEditor; }
    void setShowingAgentEditor(bool showing);
    const std::optional<Agent> &editingAgent() const { return m_editingAgent; }
    bool isDetectingConnectors() const { return m_isDetectingConnectors; }

    // Rereads the agents (oldest first), then the connectors (newest detection first). A failed
    // agent read keeps both lists; a failed connector read keeps the connectors.
    void loadAgents();
    // Whether the lists were read at least once.
    bool hasLoaded() const { return m_loaded; }

    // Writes an existing agent, reloads, and ensures the notes file of every session the agent
    // is active in (not awaited). The error's description, or the empty text on success.
    QString updateAgent(const Agent &agent);

    // Inserts a new agent and reloads. The error's description, or the empty text on success.
    QString createAgent(const Agent &agent);

    // Stores the opposite of `agent.isOnVacation` (the record's value, not the table's), reloads
    // and ensures the notes files as updateAgent does.
    void toggleVacation(const Agent &agent);

    void editAgent(const Agent &agent);

    // Stops every run whose id contains the agent id, then removes the agent in one transaction
    // on a worker; on success reloads, records the usage event and emits agentDeleted. True
    // when the agent was removed.
    QCoro::Task<bool> deleteAgent(QString agentId);

    // Detects the installed tools off the GUI thread, stores each one found and then lists every
    // stored connector (the API ones too; the detected list alone when that read fails). A call
    // while a detection runs does nothing.
    void detectConnectors();
    // The same, awaitable; returns when the results are stored.
    QCoro::Task<> detectConnectorsAsync();

    // The delete confirmation's message, with the number of sessions the agent is active in,
    // read once here.
    QString deleteConfirmationText(const Agent &agent) const;

Q_SIGNALS:
    void agentsChanged();
    void connectorsChanged();
    void showingAgentEditorChanged();
    void editingAgentChanged();
    void isDetectingConnectorsChanged();
    void agentDeleted(const QString &agentId);

private:
    void setAgents(QList<Agent> agents);
    void setConnectors(QList<Connector> connectors);
    void setDetecting(bool detecting);
    void ensureNotesFiles(const QString &agentId);
    QCoro::Task<> ensureNotesFilesTask(QStringList sessionIds);

    DatabaseManager &m_storage;
    ProcessManager &m_processes;
    AgentTurnRunner &m_runner;
    DeletionRecorder m_recordDeletion;
    CLIDetector::Context m_detection;

    QList<Agent> m_agents;
    QList<Connector> m_connectors;
    bool m_showingAgentEditor = false;
    std::optional<Agent> m_editingAgent;
    bool m_isDetectingConnectors = false;
    bool m_loaded = false;
};
