#pragma once

#include "model/Agent.h"
#include "model/ProcessLogSummary.h"
#include "ui/panels/RefreshCycle.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class AppViewModel;
class DatabaseManager;
class ProcessLauncher;

// The process monitor's state: the runs of the selected session (its newest 200 by start time,
// oldest first) with the session's true total and running counts, the "debug.processMonitor"
// flag, which rows are expanded, and the force kill. While active it loads at once and then
// every refresh interval; each load reads on a worker thread and is numbered, so only the
// newest lands, and only for the session still selected; a tick while a load runs starts
// none. Output texts are read by id only where they are shown. GUI thread only.
class ProcessMonitorViewModel : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxRuns = 200;
    static constexpr std::chrono::milliseconds kRefreshInterval {3000};

    // One listed run: the record without its outputs, and the emoji of a finished reaction run.
    struct Run
    {
        ProcessLogSummary summary;
        std::optional<QString> reactionEmoji;

        const ProcessLog &log() const { return summary.log; }
        bool operator==(const Run &) const = default;
    };

    ProcessMonitorViewModel(AppViewModel &app, DatabaseManager &storage, ProcessLauncher &launcher,
        std::chrono::milliseconds refreshInterval = kRefreshInterval, QObject *parent = nullptr);
    ~ProcessMonitorViewModel() override;

    const QList<Run> &runs() const { return m_runs; }
    const Run *run(const QString &logId) const;
    const ProcessLogCounts &counts() const { return m_counts; }
    bool isDebugMode() const { return m_isDebugMode; }
    bool isRefreshing() const { return m_isRefreshing; }
    // Whether the list shows a finished load for the selected session (or that none is
    // selected): the empty state waits for it after a session change.
    bool hasLoaded() const { return m_hasLoaded; }
    std::chrono::milliseconds refreshInterval() const { return m_cycle->interval(); }

    bool isExpanded(const QString &logId) const { return m_expanded.contains(logId); }
    // The outputs of an expanded row in debug mode, once read.
    std::optional<ProcessLogOutputs> outputs(const QString &logId) const;

    // The selected session's agent with that id (its own member list), or nothing; its name,
    // or "Unknown".
    std::optional<Agent> agent(const QString &agentId) const;
    QString agentName(const QString &agentId) const;

    // Loads now and every refresh interval while active; inactive, nothing is read.
    void setActive(bool active);
    bool isActive() const { return m_cycle->isActive(); }
    // A load now, whatever runs (the Refresh button, after a force kill).
    void reload();
    void toggleExpanded(const QString &logId);
    // Asks the chat to scroll to the message; nothing else changes.
    void jumpToMessage(const QString &messageId);
    // Stops the run's process and marks it cancelled when it is still marked running, in this
    // event-loop turn, so the run's own closing update comes later and leaves it cancelled;
    // then reloads.
    void forceKill(const QString &logId);
    // Hands the whole standard output of a run to `use`, on this thread, once it is read (off
    // this thread, unless it is held already); nothing when it cannot be read or this model is
    // gone by then.
    void withStdout(const QString &logId, std::function<void(const QString &)> use);

Q_SIGNALS:
    // The list was replaced; `changedIds` are the rows whose content changed (new rows
    // included). Rows not named keep their content.
    void runsChanged(const QStringList &changedIds);
    void countsChanged();
    void debugModeChanged();
    void refreshingChanged();
    void loadedChanged();
    void expansionChanged(const QString &logId);
    void outputsChanged(const QString &logId);

private:
    struct Request;
    struct Result;
    static Result read(DatabaseManager &storage, const Request &request);

    void startLoad();
    QCoro::Task<> load(quint64 number, Request request);
    void land(const Result &result);
    QCoro::Task<> loadOutputs(QString logId);
    QCoro::Task<> readStdout(QString logId, std::function<void(const QString &)> use);
    void setRuns(QList<Run> runs);
    void setCounts(const ProcessLogCounts &counts);
    void setDebugMode(bool debug);
    void setRefreshing(bool refreshing);
    void setLoaded(bool loaded);
    void sessionChanged();
    void rebuildAgents();

    AppViewModel &m_app;
    DatabaseManager &m_storage;
    ProcessLauncher &m_launcher;
    RefreshCycle *m_cycle; // a child
    std::optional<QString> m_sessionId; // the session the list belongs to
    QList<Run> m_runs;
    ProcessLogCounts m_counts;
    bool m_isDebugMode = false;
    bool m_isRefreshing = false;
    bool m_hasLoaded = false;
    QSet<QString> m_expanded;
    quint64 m_loadNumber = 0; // of the newest load started
    bool m_loading = false; // the newest load has not landed
    // Finished reaction runs' emoji, and outputs read for expanded rows (final once the run
    // had ended when they were read).
    QHash<QString, std::optional<QString>> m_emojis;
    QHash<QString, ProcessLogOutputs> m_outputs;
    QSet<QString> m_finalOutputs;
    QSet<QString> m_outputsLoading;
    QHash<QString, Agent> m_agents; // the selected session's members by id, first wins
};
