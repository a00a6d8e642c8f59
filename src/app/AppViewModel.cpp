/*
 * Holds the main window's shared state and fills it from storage. The delegating constructor reads
 * sessions, agents and settings on the calling thread through readInitialData, then start()
 * applies them through the ordinary setters. An incomplete read keeps whatever was read before the
 * failure and drops the decay pass, so a later startDecayPass() finds nothing to run.
 * startDecayPass() moves the pass onto a thread-pool worker watched by a child QFutureWatcher,
 * whose finished signal becomes decayFinished; the destructor blocks on that watcher. Each reload
 * method re-reads one list and keeps the old value on failure.
 */
#include "app/AppViewModel.h"

#include "common/Error.h"
#include "common/Logging.h"
#include "storage/DatabaseManager.h"

#include <QtConcurrent>

#include <utility>

// Logging category used by every message in this file.
COLLOQUIN_LOG(lcAppViewModel, "AppViewModel")

AppViewModel::AppViewModel(DatabaseManager &storage, DecayPass decayPass, QObject *parent)
    : AppViewModel(storage, readInitialData(storage), std::move(decayPass), parent)
{
}

AppViewModel::AppViewModel(
    DatabaseManager &storage, InitialData initial, DecayPass decayPass, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
    , m_decayPass(std::move(decayPass))
{
    // Runs after the member initializers, so start() can still empty m_decayPass when the reads
    // were incomplete.
    start(std::move(initial));
}

// The watcher is a child, so it is still alive in this body; QObject deletes it only after this
// destructor returns.
AppViewModel::~AppViewModel()
{
    // The pass reads storage that the application frees after this object.
    if (m_decay)
        m_decay->waitForFinished();
}

std::optional<AppViewModel::RightPanelMode> AppViewModel::rightPanelModeFromRawValue(const QString &raw)
{
    // Tries each enumerator against rawValue, so parsing and printing share one table. The match
    // is exact: "Process" or "memory " gives nullopt, while "memory" still parses even though the
    // picker does not offer it.
    for (const RightPanelMode mode :
        {RightPanelMode::Process, RightPanelMode::Workspace, RightPanelMode::Memory}) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

QString AppViewModel::rawValue(RightPanelMode mode)
{
    // The empty result after the switch is reached only by a value outside the three enumerators.
    switch (mode) {
    case RightPanelMode::Process:
        return QStringLiteral("process");
    case RightPanelMode::Workspace:
        return QStringLiteral("workspace");
    case RightPanelMode::Memory:
        return QStringLiteral("memory");
    }
    return {};
}

QString AppViewModel::label(RightPanelMode mode)
{
    // tr() looks these Japanese source texts up in the AppViewModel context, so translations are
    // keyed on these exact strings.
    switch (mode) {
    case RightPanelMode::Process:
        return tr("プロセス");
    case RightPanelMode::Workspace:
        return tr("ワークスペース");
    case RightPanelMode::Memory:
        return tr("メモリ");
    }
    return {};
}

QList<AppViewModel::RightPanelMode> AppViewModel::availableModes()
{
    // Memory is left out here; it still round-trips through rawValue and
    // rightPanelModeFromRawValue.
    return {RightPanelMode::Process, RightPanelMode::Workspace};
}

void AppViewModel::setSelectedSessionId(const std::optional<QString> &id)
{
    // Two nullopts compare equal, so clearing an already empty selection emits nothing.
    if (m_selectedSessionId == id)
        return;
    m_selectedSessionId = id;
    Q_EMIT selectedSessionIdChanged();
}

std::optional<Session> AppViewModel::selectedSession() const
{
    if (!m_selectedSessionId)
        return std::nullopt;
    // Linear scan over the cached list. The result is nullopt both when nothing is selected and
    // when the selected id is not in m_sessions, for example after a reload dropped that session.
    for (const Session &session : m_sessions) {
        if (session.id == *m_selectedSessionId)
            return session;
    }
    return std::nullopt;
}

void AppViewModel::setRightPanelMode(RightPanelMode mode)
{
    if (m_rightPanelMode == mode)
        return;
    m_rightPanelMode = mode;
    Q_EMIT rightPanelModeChanged();
}

void AppViewModel::setSessions(const QList<Session> &sessions)
{
    // Reloads follow every chat load and member change; most of them read the same rows, and
    // every listener rebuilds something.
    if (m_sessions == sessions)
        return;
    m_sessions = sessions;
    Q_EMIT sessionsChanged();
}

void AppViewModel::setAgents(const QList<Agent> &agents)
{
    // There is no equality check here, so every call emits agentsChanged, even with an identical
    // list, and every reloadAgents() notifies.
    m_agents = agents;
    Q_EMIT agentsChanged();
}

void AppViewModel::setSettings(const QHash<QString, QString> &settings)
{
    if (m_settings == settings)
        return;
    m_settings = settings;
    Q_EMIT settingsChanged();
}

void AppViewModel::setScrollToMessageId(const std::optional<QString> &id)
{
    if (m_scrollToMessageId == id)
        return;
    m_scrollToMessageId = id;
    Q_EMIT scrollToMessageIdChanged();
}

void AppViewModel::setShowTutorial(bool show)
{
    if (m_showTutorial == show)
        return;
    m_showTutorial = show;
    Q_EMIT showTutorialChanged();
}

void AppViewModel::setTutorialStep(int step)
{
    // Any int is accepted; the range of steps is not checked here.
    if (m_tutorialStep == step)
        return;
    m_tutorialStep = step;
    Q_EMIT tutorialStepChanged();
}

void AppViewModel::setPendingExplainFilePath(const std::optional<QString> &path)
{
    if (m_pendingExplainFilePath == path)
        return;
    m_pendingExplainFilePath = path;
    Q_EMIT pendingExplainFilePathChanged();
}

void AppViewModel::reloadAgents()
{
    try {
        // setAgents runs only when fetchAll returned, so on failure the old list stays and no
        // signal is sent.
        setAgents(m_storage.agents().fetchAll());
    } catch (const Error &error) {
        qCCritical(lcAppViewModel, "Failed to reload agents: %s", qUtf8Printable(error.description()));
    }
}

void AppViewModel::reloadSessions()
{
    try {
        setSessions(m_storage.sessions().fetchAll());
    } catch (const Error &error) {
        qCCritical(lcAppViewModel, "Failed to reload sessions: %s", qUtf8Printable(error.description()));
    }
}

bool AppViewModel::storedFlag(const QString &key) const
{
    try {
        // get() yields an optional. A missing key compares unequal and gives false, as do "TRUE"
        // and "1".
        return m_storage.settings().get(key) == QStringLiteral("true");
    } catch (const Error &error) {
        qCWarning(lcAppViewModel, "Failed to read %s, taken as false: %s", qUtf8Printable(key),
            qUtf8Printable(error.description()));
        return false;
    }
}

void AppViewModel::markTutorialCompleted()
{
    try {
        // Writes storage only; m_settings still lacks the key until reloadSettings() runs.
        m_storage.settings().set(QStringLiteral("tutorial.completed"), QStringLiteral("true"));
    } catch (const Error &error) {
        qCWarning(lcAppViewModel, "Failed to store tutorial.completed, it is offered again next time: %s",
            qUtf8Printable(error.description()));
    }
}

void AppViewModel::reloadSettings()
{
    try {
        setSettings(m_storage.settings().getAll());
    } catch (const Error &error) {
        qCCritical(lcAppViewModel, "Failed to reload settings: %s", qUtf8Printable(error.description()));
    }
}

bool AppViewModel::isDecayRunning() const
{
    // False before startDecayPass and also after the pass ended, since the watcher is kept once
    // the pass finishes.
    return m_decay && m_decay->isRunning();
}

AppViewModel::InitialData AppViewModel::readInitialData(const DatabaseManager &storage)
{
    InitialData data;
    // The three reads share one try and run in order. If agents fail, sessions stay filled, agents
    // and settings stay empty, and complete stays false.
    try {
        data.sessions = storage.sessions().fetchAll();
        data.agents = storage.agents().fetchAll();
        data.settings = storage.settings().getAll();
        data.complete = true;
    } catch (const Error &error) {
        qCCritical(lcAppViewModel, "Failed to load initial data: %s", qUtf8Printable(error.description()));
    }
    return data;
}

void AppViewModel::start(InitialData initial)
{
    // What was read before a failure is shown, as when each list is set in turn.
    setSessions(initial.sessions);
    setAgents(initial.agents);
    setSettings(initial.settings);
    if (!initial.complete) {
        // Emptying the pass here is what turns startDecayPass() into a no-op after an incomplete
        // read.
        m_decayPass = {};
        return;
    }
    qCInfo(lcAppViewModel, "Loaded %lld sessions, %lld agents", qlonglong(m_sessions.size()),
        qlonglong(m_agents.size()));
}

void AppViewModel::startDecayPass()
{
    // std::exchange leaves m_decayPass empty, so a second call, or any call after a failed start,
    // returns at once.
    DecayPass decayPass = std::exchange(m_decayPass, {});
    if (!decayPass)
        return;
    // The pass grows with the stored memories, so it runs beside the window, not before it.
    m_decay = new QFutureWatcher<void>(this);
    // Connected before setFuture, so even a pass that ends immediately still produces
    // decayFinished.
    connect(m_decay, &QFutureWatcher<void>::finished, this, &AppViewModel::decayFinished);
    // The lambda owns the pass. Any std::exception is caught and logged on the worker, so the
    // future still finishes normally and decayFinished follows a failure too.
    m_decay->setFuture(QtConcurrent::run([pass = std::move(decayPass)] {
        try {
            pass();
        } catch (const std::exception &error) {
            qCCritical(lcAppViewModel, "Memory decay failed: %s", error.what());
        }
    }));
}
