#pragma once

#include "model/Agent.h"
#include "model/Session.h"

#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class DatabaseManager;

// The state the whole main window shares: the open session, the right panel's mode, the lists
// of sessions and agents, a copy of the global settings, the coach-mark tutorial and two
// one-shot requests to the chat screen. One instance, on the GUI thread, created before the
// first window. Setters of single values notify only on a change; assigning a list always
// notifies.
class AppViewModel : public QObject
{
    Q_OBJECT

public:
    enum class RightPanelMode { Process, Workspace, Memory };

    // Work that runs once on a worker thread after the three initial reads succeeded (the
    // memory decay pass). It may throw; the error is logged. Empty: nothing to run.
    using DecayPass = std::function<void()>;

    // What the view model starts with: the three initial reads, and whether all succeeded.
    struct InitialData
    {
        QList<Session> sessions;
        QList<Agent> agents;
        QHash<QString, QString> settings;
        bool complete = false;
    };
    // Reads sessions, agents and settings; a failure is logged and ends the reading. Any thread;
    // never throws.
    static InitialData readInitialData(const DatabaseManager &storage);

    // Reads sessions, agents and settings before returning and keeps `decayPass` for
    // startDecayPass(). Never throws.
    explicit AppViewModel(
        DatabaseManager &storage, DecayPass decayPass = {}, QObject *parent = nullptr);
    // The same over reads already made (on another thread, say).
    AppViewModel(DatabaseManager &storage, InitialData initial, DecayPass decayPass = {},
        QObject *parent = nullptr);
    ~AppViewModel() override;

    // Starts the decay pass on a worker, once, when all three initial reads succeeded.
    void startDecayPass();

    // "process", "workspace", "memory"; any other text (case included) is no mode.
    static std::optional<RightPanelMode> rightPanelModeFromRawValue(const QString &raw);
    static QString rawValue(RightPanelMode mode);
    // The tab text of a mode.
    static QString label(RightPanelMode mode);
    // The modes the right panel's picker offers, in order: process, workspace.
    static QList<RightPanelMode> availableModes();

    DatabaseManager &storage() const { return m_storage; }

    const std::optional<QString> &selectedSessionId() const { return m_selectedSessionId; }
    void setSelectedSessionId(const std::optional<QString> &id);
    // The first session of `sessions()` whose id is the selected one.
    std::optional<Session> selectedSession() const;

    RightPanelMode rightPanelMode() const { return m_rightPanelMode; }
    void setRightPanelMode(RightPanelMode mode);

    const QList<Session> &sessions() const { return m_sessions; }
    void setSessions(const QList<Session> &sessions);

    const QList<Agent> &agents() const { return m_agents; }
    void setAgents(const QList<Agent> &agents);

    const QHash<QString, QString> &settings() const { return m_settings; }
    void setSettings(const QHash<QString, QString> &settings);

    const std::optional<QString> &scrollToMessageId() const { return m_scrollToMessageId; }
    void setScrollToMessageId(const std::optional<QString> &id);

    bool showTutorial() const { return m_showTutorial; }
    void setShowTutorial(bool show);

    int tutorialStep() const { return m_tutorialStep; }
    void setTutorialStep(int step);

    const std::optional<QString> &pendingExplainFilePath() const { return m_pendingExplainFilePath; }
    void setPendingExplainFilePath(const std::optional<QString> &path);

    // Whether the stored global setting `key` is exactly "true" now (not the copy); false when
    // it cannot be read (logged).
    bool storedFlag(const QString &key) const;
    // Stores "tutorial.completed" = "true"; a failure is logged and the tutorial is offered
    // again on the next start.
    void markTutorialCompleted();

    // Each re-reads its list; a failure is logged and the previous value kept.
    void reloadAgents();
    void reloadSessions();
    void reloadSettings();

    // Whether the decay pass is running on its worker (for a clean shutdown and for tests).
    bool isDecayRunning() const;

Q_SIGNALS:
    void selectedSessionIdChanged();
    void rightPanelModeChanged();
    void sessionsChanged();
    void agentsChanged();
    void settingsChanged();
    void scrollToMessageIdChanged();
    void showTutorialChanged();
    void tutorialStepChanged();
    void pendingExplainFilePathChanged();
    // The decay pass ended (also after a failure); not emitted when it never started.
    void decayFinished();

private:
    void start(InitialData initial);

    DatabaseManager &m_storage;
    std::optional<QString> m_selectedSessionId;
    RightPanelMode m_rightPanelMode = RightPanelMode::Process;
    QList<Session> m_sessions;
    QList<Agent> m_agents;
    QHash<QString, QString> m_settings;
    std::optional<QString> m_scrollToMessageId;
    bool m_showTutorial = false;
    int m_tutorialStep = 0;
    std::optional<QString> m_pendingExplainFilePath;
    DecayPass m_decayPass; // until it starts; empty after a failed read
    QFutureWatcher<void> *m_decay = nullptr; // a child; set while or after the pass runs
};
