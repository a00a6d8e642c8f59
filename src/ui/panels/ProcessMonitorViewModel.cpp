/*
 * Keeps the process monitor's state for the selected session and reloads it from storage.
 * startLoad numbers each load and copies into a Request what the model already holds (known
 * emojis, expanded rows, final outputs). read then runs on a worker thread against that copy, and
 * load lands its Result only if it is still the newest load and the session has not changed. land
 * merges emojis and outputs into the caches, prunes them to the listed runs, and pushes runs,
 * counts, debug flag and loaded state through setters that emit only on change. Outputs for a
 * single row, and a run's stdout for a caller, are read apart from loads through fetchOutputsAway.
 */
#include "ui/panels/ProcessMonitorViewModel.h"

#include "app/AppViewModel.h"
#include "common/Detach.h"
#include "common/Error.h"
#include "common/Logging.h"
#include "common/Text.h"
#include "connectors/ProcessLauncher.h"
#include "storage/DatabaseManager.h"
#include "ui/panels/ProcessLogFormat.h"
#include "ui/panels/RefreshCycle.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QtConcurrent>

COLLOQUIN_LOG(lcProcessMonitor, "ProcessMonitor")

namespace {

const QString kDebugKey = QStringLiteral("debug.processMonitor");

bool isFinishedReaction(const ProcessLog &log)
{
    // Only a completed run counts; a failed or cancelled reaction run gets no emoji and never has
    // its output read for one.
    return log.status == ProcessStatus::completed && log.role == QLatin1String("reaction");
}

// A run's outputs, up to 100,000 characters each, read on a worker: the GUI thread does not wait
// for the connection a reload may be holding.
QFuture<std::optional<ProcessLogOutputs>> fetchOutputsAway(DatabaseManager &storage, const QString &logId)
{
    // The lambda holds `storage` by reference, so the DatabaseManager must outlive the returned
    // future. An Error from the read is logged and turned into nullopt, so callers awaiting the
    // future see "unreadable" and never an exception.
    return QtConcurrent::run([&storage, logId]() -> std::optional<ProcessLogOutputs> {
        try {
            return storage.processLogs().fetchOutputs(logId);
        } catch (const Error &error) {
            qCWarning(lcProcessMonitor, "Failed to read the outputs of run %s: %s", qUtf8Printable(logId),
                qUtf8Printable(error.description()));
            return std::nullopt;
        }
    });
}

} // namespace

// A copy of the GUI-side caches, taken in startLoad and moved to the worker, so read never looks
// at the model's members while the GUI thread may change them.
struct ProcessMonitorViewModel::Request
{
    QString sessionId;
    // Only the keys of m_emojis go in, so a run whose emoji was looked up and came out as nothing
    // still counts as known and is not read again.
    QSet<QString> knownEmojis; // finished reaction runs whose emoji is known
    QSet<QString> expanded; // rows whose outputs are shown in debug mode
    QSet<QString> finalOutputs; // rows whose outputs were read after they ended
};

// What one load found, handed back to the GUI thread. sessionId lets load drop a result for a
// session that is no longer selected; when error is set, land ignores every other field.
struct ProcessMonitorViewModel::Result
{
    QString sessionId;
    QList<ProcessLogSummary> logs;
    ProcessLogCounts counts;
    bool debug = false;
    // A nullopt value records that the run was looked at and had no emoji, as opposed to a run
    // that is missing from the hash.
    QHash<QString, std::optional<QString>> emojis;
    QHash<QString, ProcessLogOutputs> outputs;
    QSet<QString> finalOutputs;
    std::optional<QString> error;
};

ProcessMonitorViewModel::ProcessMonitorViewModel(AppViewModel &app, DatabaseManager &storage,
    ProcessLauncher &launcher, std::chrono::milliseconds refreshInterval, QObject *parent)
    : QObject(parent)
    , m_app(app)
    , m_storage(storage)
    , m_launcher(launcher)
    , m_cycle(new RefreshCycle(
          refreshInterval, [this] { startLoad(); }, [this] { return m_loading; }, this))
{
    connect(&m_app, &AppViewModel::selectedSessionIdChanged, this, &ProcessMonitorViewModel::sessionChanged);
    connect(&m_app, &AppViewModel::sessionsChanged, this, [this] {
        // Titles and unread counts change the list too; only a change of the session's members
        // touches the rows.
        const QHash<QString, Agent> before = m_agents;
        rebuildAgents();
        if (m_agents == before)
            return;
        // Names and avatars come from the member list: every row may read differently.
        QStringList ids;
        // setRuns would emit nothing here because the runs themselves are equal, so every listed
        // id is named directly to make the view redraw names and avatars.
        for (const Run &run : std::as_const(m_runs))
            ids.append(run.log().id);
        if (!ids.isEmpty())
            Q_EMIT runsChanged(ids);
    });
    m_sessionId = m_app.selectedSessionId();
    rebuildAgents();
}

ProcessMonitorViewModel::~ProcessMonitorViewModel() = default;

const ProcessMonitorViewModel::Run *ProcessMonitorViewModel::run(const QString &logId) const
{
    // A linear scan over at most kMaxRuns runs. The pointer it returns points into m_runs and is
    // no longer valid once setRuns replaces the list.
    for (const Run &run : m_runs) {
        if (run.log().id == logId)
            return &run;
    }
    return nullptr;
}

std::optional<ProcessLogOutputs> ProcessMonitorViewModel::outputs(const QString &logId) const
{
    const auto found = m_outputs.constFind(logId);
    if (found == m_outputs.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<Agent> ProcessMonitorViewModel::agent(const QString &agentId) const
{
    const auto found = m_agents.constFind(agentId);
    if (found == m_agents.constEnd())
        return std::nullopt;
    return *found;
}

QString ProcessMonitorViewModel::agentName(const QString &agentId) const
{
    const auto found = m_agents.constFind(agentId);
    return found == m_agents.constEnd() ? QCoreApplication::translate("ProcessMonitor", "Unknown")
                                        : found->name;
}

void ProcessMonitorViewModel::rebuildAgents()
{
    m_agents.clear();
    const std::optional<Session> session = m_app.selectedSession();
    if (!session)
        return;
    for (const Agent &agent : session->agents) {
        // When an agent id appears twice, the first entry is kept.
        if (!m_agents.contains(agent.id))
            m_agents.insert(agent.id, agent);
    }
}

void ProcessMonitorViewModel::setActive(bool active)
{
    m_cycle->setActive(active);
}

void ProcessMonitorViewModel::reload()
{
    startLoad();
}

void ProcessMonitorViewModel::sessionChanged()
{
    m_sessionId = m_app.selectedSessionId();
    rebuildAgents();
    // The other session's runs go at once; its empty state waits for its first load.
    setRuns({});
    setCounts({});
    setLoaded(false);
    m_cycle->restart();
}

void ProcessMonitorViewModel::startLoad()
{
    // The number is taken even when nothing is selected, so a load still in flight compares
    // unequal in load and is dropped.
    const quint64 number = ++m_loadNumber;
    if (!m_sessionId) {
        // Nothing selected: nothing to read; the debug state stays as it is. A load still
        // under way for a session will not land.
        if (m_loading) {
            m_loading = false;
            setRefreshing(false);
        }
        setRuns({});
        setCounts({});
        setLoaded(true);
        return;
    }
    Request request;
    request.sessionId = *m_sessionId;
    for (auto it = m_emojis.cbegin(); it != m_emojis.cend(); ++it)
        request.knownEmojis.insert(it.key());
    request.expanded = m_expanded;
    request.finalOutputs = m_finalOutputs;
    m_loading = true;
    setRefreshing(true);
    // The coroutine goes on without being awaited here; its result comes back through load.
    detach(load(number, std::move(request)), lcProcessMonitor(), QStringLiteral("load process logs"));
}

ProcessMonitorViewModel::Result ProcessMonitorViewModel::read(
    DatabaseManager &storage, const Request &request)
{
    Result result;
    result.sessionId = request.sessionId;
    try {
        const ProcessLogRepository &logs = storage.processLogs();
        // The list is capped at kMaxRuns, but the counts are read for the whole session, so the
        // totals stay right past 200 runs.
        result.logs = logs.fetchRecentForSession(request.sessionId, kMaxRuns);
        result.counts = logs.countsForSession(request.sessionId);
        // A missing setting reads as an empty string before it is parsed.
        result.debug = Text::parseBool(storage.settings().get(kDebugKey).value_or(QString()));
        for (const ProcessLogSummary &summary : std::as_const(result.logs)) {
            const ProcessLog &log = summary.log;
            // Read at most once per run and load, whichever of the two below needs it first.
            std::optional<std::optional<ProcessLogOutputs>> fetched;
            const auto outputsOf = [&]() -> const std::optional<ProcessLogOutputs> & {
                if (!fetched)
                    fetched = logs.fetchOutputs(log.id);
                return *fetched;
            };
            // A finished reaction run's output no longer changes: its emoji is read once.
            if (isFinishedReaction(log) && !request.knownEmojis.contains(log.id)) {
                const std::optional<ProcessLogOutputs> none;
                // A run without stdout is not read at all; its emoji is extracted from nothing.
                const std::optional<ProcessLogOutputs> &outputs = summary.hasStdout ? outputsOf() : none;
                result.emojis.insert(log.id,
                    ProcessLogFormat::extractReactionEmoji(outputs ? outputs->stdoutPreview : std::nullopt));
            }
            // Outputs are read only in debug mode, only for expanded rows that have some output
            // and whose outputs are not yet final. For example, an expanded running run is read
            // again on every load; once it has ended and been read, it is in finalOutputs and is
            // skipped.
            if (!result.debug || !request.expanded.contains(log.id) || request.finalOutputs.contains(log.id)
                || (!summary.hasStdout && !summary.hasStderr))
                continue;
            if (const std::optional<ProcessLogOutputs> &outputs = outputsOf()) {
                result.outputs.insert(log.id, *outputs);
                // The status comes from this load's record: a running run's outputs can still
                // grow, so they are not marked final.
                if (log.status != ProcessStatus::running)
                    result.finalOutputs.insert(log.id);
            }
        }
    } catch (const Error &error) {
        // One failing step ends the whole read. land then treats the load as failed and ignores
        // whatever was read before the error.
        result.error = error.description();
    }
    return result;
}

QCoro::Task<> ProcessMonitorViewModel::load(quint64 number, Request request)
{
    const QPointer<ProcessMonitorViewModel> self(this);
    DatabaseManager *storage = &m_storage;
    // The worker gets the storage pointer and its own copy of the request; it never touches
    // `this`.
    QFuture<Result> reading = QtConcurrent::run([storage, request] { return read(*storage, request); });
    const Result result = co_await reading;
    // self guards against the model being destroyed during the await; the number check drops every
    // load but the newest.
    if (!self || number != m_loadNumber)
        co_return; // a later load was started; it lands instead
    // Cleared only for the newest load, so the cycle's busy check stays true until that load comes
    // back.
    m_loading = false;
    setRefreshing(false);
    // sessionChanged does not bump the load number, so a load started for the previous session
    // still gets here and is dropped at this point.
    if (m_sessionId != result.sessionId)
        co_return;
    land(result);
}

void ProcessMonitorViewModel::land(const Result &result)
{
    // On failure the list is emptied and marked loaded, so the view shows the empty state instead
    // of waiting.
    if (result.error) {
        qCCritical(lcProcessMonitor, "Failed to load process logs: %s", qUtf8Printable(*result.error));
        setRuns({});
        setCounts({});
        setLoaded(true);
        return;
    }
    for (auto it = result.emojis.cbegin(); it != result.emojis.cend(); ++it)
        m_emojis.insert(it.key(), it.value());
    QStringList withNewOutputs;
    for (auto it = result.outputs.cbegin(); it != result.outputs.cend(); ++it) {
        const auto cached = m_outputs.constFind(it.key());
        // Only outputs that are new or differ from the cached ones are announced later through
        // outputsChanged.
        if (cached == m_outputs.constEnd() || *cached != it.value())
            withNewOutputs.append(it.key());
        m_outputs.insert(it.key(), it.value());
    }
    m_finalOutputs.unite(result.finalOutputs);

    QList<Run> runs;
    runs.reserve(result.logs.size());
    QSet<QString> listed;
    for (const ProcessLogSummary &summary : result.logs) {
        Run run {summary, std::nullopt};
        if (isFinishedReaction(summary.log))
            run.reactionEmoji = m_emojis.value(summary.log.id);
        listed.insert(summary.log.id);
        runs.append(std::move(run));
    }
    // What is kept for rows is kept only while they are listed.
    for (auto it = m_emojis.begin(); it != m_emojis.end();)
        it = listed.contains(it.key()) ? std::next(it) : m_emojis.erase(it);
    for (auto it = m_outputs.begin(); it != m_outputs.end();)
        it = listed.contains(it.key()) ? std::next(it) : m_outputs.erase(it);
    m_finalOutputs.intersect(listed);

    setDebugMode(result.debug);
    setCounts(result.counts);
    setRuns(std::move(runs));
    setLoaded(true);
    // Emitted last, after setRuns, so every id named here belongs to the list the view has just
    // received.
    for (const QString &id : std::as_const(withNewOutputs))
        Q_EMIT outputsChanged(id);
}

void ProcessMonitorViewModel::setRuns(QList<Run> runs)
{
    // These pointers point into the old m_runs and stay valid until it is replaced below.
    QHash<QString, const Run *> previous;
    for (const Run &run : std::as_const(m_runs))
        previous.insert(run.log().id, &run);
    QStringList changed;
    // For example, old [a, b] and new [a, b, c] differ in size, so the list is replaced and [c] is
    // emitted. Old [a, b] and new [b, a] with equal content still emit, with an empty list,
    // because the order changed. Old [a, b] and new [a] also emit an empty list.
    bool sameOrder = runs.size() == m_runs.size();
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const Run &run = runs.at(i);
        const Run *before = previous.value(run.log().id);
        if (!before || !(*before == run))
            changed.append(run.log().id);
        if (sameOrder && m_runs.at(i).log().id != run.log().id)
            sameOrder = false;
    }
    if (sameOrder && changed.isEmpty())
        return;
    m_runs = std::move(runs);
    Q_EMIT runsChanged(changed);
}

void ProcessMonitorViewModel::setCounts(const ProcessLogCounts &counts)
{
    if (m_counts == counts)
        return;
    m_counts = counts;
    Q_EMIT countsChanged();
}

void ProcessMonitorViewModel::setDebugMode(bool debug)
{
    if (m_isDebugMode == debug)
        return;
    m_isDebugMode = debug;
    Q_EMIT debugModeChanged();
    // Rows that were expanded in normal mode now show outputs.
    if (debug) {
        // An expanded row whose outputs are not cached is read now; loadOutputs skips ids that are
        // already being read.
        for (const QString &id : std::as_const(m_expanded)) {
            if (!m_outputs.contains(id))
                detach(loadOutputs(id), lcProcessMonitor(), QStringLiteral("load a run's outputs"));
        }
    }
}

void ProcessMonitorViewModel::setRefreshing(bool refreshing)
{
    if (m_isRefreshing == refreshing)
        return;
    m_isRefreshing = refreshing;
    Q_EMIT refreshingChanged();
}

void ProcessMonitorViewModel::setLoaded(bool loaded)
{
    if (m_hasLoaded == loaded)
        return;
    m_hasLoaded = loaded;
    Q_EMIT loadedChanged();
}

void ProcessMonitorViewModel::toggleExpanded(const QString &logId)
{
    // remove returns true when the id was present, so collapsing a row only emits.
    if (m_expanded.remove(logId)) {
        Q_EMIT expansionChanged(logId);
        return;
    }
    m_expanded.insert(logId);
    Q_EMIT expansionChanged(logId);
    const Run *shown = run(logId);
    // Outputs are read on expanding only in debug mode, only for a listed run that has output, and
    // only when none are cached yet.
    if (m_isDebugMode && shown && (shown->summary.hasStdout || shown->summary.hasStderr)
        && !m_outputs.contains(logId))
        detach(loadOutputs(logId), lcProcessMonitor(), QStringLiteral("load a run's outputs"));
}

QCoro::Task<> ProcessMonitorViewModel::loadOutputs(QString logId)
{
    // m_outputsLoading makes sure only one read per id is under way at a time.
    if (m_outputsLoading.contains(logId))
        co_return;
    m_outputsLoading.insert(logId);
    const QPointer<ProcessMonitorViewModel> self(this);
    const std::optional<ProcessLogOutputs> outputs = co_await fetchOutputsAway(m_storage, logId);
    // If the model was destroyed during the await, nothing of it is touched.
    if (!self)
        co_return;
    m_outputsLoading.remove(logId);
    const Run *shown = run(logId);
    // A run that has left the list in the meantime is not cached, which keeps the rule that caches
    // follow the listed runs.
    if (!outputs || !shown)
        co_return;
    m_outputs.insert(logId, *outputs);
    if (shown->log().status != ProcessStatus::running)
        m_finalOutputs.insert(logId);
    Q_EMIT outputsChanged(logId);
}

void ProcessMonitorViewModel::jumpToMessage(const QString &messageId)
{
    m_app.setScrollToMessageId(messageId);
}

void ProcessMonitorViewModel::forceKill(const QString &logId)
{
    // Both steps before any other event is handled: the run's closing update, which only
    // changes a row still marked running, then always finds it cancelled.
    m_launcher.cancel(logId);
    try {
        // A failure here is only logged; the reload still runs, so the list shows whatever storage
        // holds.
        m_storage.processLogs().markCancelledIfRunning(logId);
    } catch (const Error &error) {
        qCWarning(lcProcessMonitor, "Failed to mark process log %s cancelled: %s", qUtf8Printable(logId),
            qUtf8Printable(error.description()));
    }
    reload();
}

void ProcessMonitorViewModel::withStdout(const QString &logId, std::function<void(const QString &)> use)
{
    detach(readStdout(logId, std::move(use)), lcProcessMonitor(), QStringLiteral("read a run's output"));
}

QCoro::Task<> ProcessMonitorViewModel::readStdout(QString logId, std::function<void(const QString &)> use)
{
    // Final outputs are already held and are used without a read. When their stdout preview is
    // missing, `use` is not called.
    if (m_finalOutputs.contains(logId)) {
        if (const std::optional<QString> &text = m_outputs.value(logId).stdoutPreview)
            use(*text);
        co_return;
    }
    const QPointer<ProcessMonitorViewModel> self(this);
    const std::optional<ProcessLogOutputs> outputs = co_await fetchOutputsAway(m_storage, logId);
    // `use` is called only while the model still exists and the read returned some stdout.
    if (self && outputs && outputs->stdoutPreview)
        use(*outputs->stdoutPreview);
}
