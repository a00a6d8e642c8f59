/*
 * Runs connector detection as a coroutine chain. start() lays out pending rows, bumps the
 * generation counter and detaches run(). run() awaits every tool probe, then every server probe,
 * then settles the on-device row and calls finish(). Each probe task rechecks a QPointer to the
 * runner and its generation after its await, so a deleted runner or a newer run drops late
 * answers. Results flow through setRowStatus and offer, which emit rowsChanged and
 * detectedChanged. Instead of probing, start() can follow another runner's run, mirroring its rows
 * and offers through signal connections until that runner finishes.
 */
#include "ui/connectors/ConnectorDetectionRunner.h"

#include "common/Clock.h"
#include "common/Detach.h"
#include "common/Error.h"
#include "common/TimeFormat.h"
#include "connectors/ConnectorProbe.h"
#include "platform/OnDeviceModel.h"
#include "storage/ConnectorRepository.h"
#include "storage/DatabaseManager.h"
#include "ui/connectors/DetectionRows.h"

#include <QPointer>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

// This id names both the on-device row and the command of the connector built for it.
const QString kOnDevice = QStringLiteral("apple-intelligence");

// The probe's find for `tool`, or nothing when it failed. The shared probe stays alive while
// the call is out, whatever happens to the runner.
QCoro::Task<std::optional<Connector>> detectOrNothing(
    std::shared_ptr<ConnectorProbe> probe, ConnectorTemplate tool, const QLoggingCategory *category)
{
    // Exceptions from the probe end here as nullopt, so one failing tool still lets the stage's
    // other probes and the run go on.
    try {
        QCoro::Task<std::optional<Connector>> call = probe->detect(tool);
        std::optional<Connector> found = co_await std::move(call);
        co_return found;
    } catch (const std::exception &error) {
        // The category arrives as a pointer kept in the coroutine frame; it points at a static
        // category, so it stays valid across the suspension.
        qCDebug(*category).noquote() << QStringLiteral("Detecting %1 failed, counted as not found: %2")
                                            .arg(tool.command, Error::describe(error));
    }
    co_return std::nullopt;
}

// The number of models the server answered with, or nothing when the probe failed.
QCoro::Task<std::optional<qint64>> probeOrNothing(std::shared_ptr<ConnectorProbe> probe,
    CLIDetector::LocalAPIServer server, const QLoggingCategory *category)
{
    try {
        QCoro::Task<std::optional<qint64>> call = probe->probeLocalServer(server);
        std::optional<qint64> models = co_await std::move(call);
        co_return models;
    } catch (const std::exception &error) {
        qCDebug(*category).noquote() << QStringLiteral("Probing %1 failed, counted as not found: %2")
                                            .arg(server.id, Error::describe(error));
    }
    co_return std::nullopt;
}

} // namespace

ConnectorDetectionRunner::ConnectorDetectionRunner(
    Services services, Options options, const QLoggingCategory &category, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_options(options)
    , m_category(category)
{
}

ConnectorDetectionRunner::~ConnectorDetectionRunner() = default;

void ConnectorDetectionRunner::setRows(const QList<ConnectorDetectionResult> &rows)
{
    m_rows = rows;
    Q_EMIT rowsChanged();
}

void ConnectorDetectionRunner::setDetected(const QList<Connector> &connectors)
{
    m_detected = connectors;
    Q_EMIT detectedChanged();
}

bool ConnectorDetectionRunner::offersOnDevice() const
{
    // An on-device row needs both the service to be present and the service to report itself
    // available.
    return m_services.onDeviceModel && m_services.onDeviceModel->isAvailable();
}

void ConnectorDetectionRunner::followRunInProgress(std::shared_ptr<ConnectorDetectionRunner> source)
{
    // The hand-over is ignored when the source is null, idle, or this same runner.
    if (!source || !source->isRunning() || source.get() == this)
        return;
    // The source's current generation is recorded here so that start() can tell whether the source
    // has begun another run since.
    m_handedOverRun = source->m_run;
    m_handedOver = std::move(source);
}

void ConnectorDetectionRunner::start()
{
    stopFollowing();
    // Taking the hand-over with exchange means it is used at most once. For example, if it was
    // handed over at source generation 3 and the source has since started again (generation 4), 4
    // ≠ 3, so this runner probes on its own.
    if (std::shared_ptr<ConnectorDetectionRunner> source = std::exchange(m_handedOver, nullptr);
        source && source->m_run == m_handedOverRun) {
        follow(std::move(source));
        return;
    }
    // Bumping the generation makes every earlier run stale. If run 2 is still awaiting probes and
    // start makes it 3, run 2's results fail isCurrentRun and are dropped.
    const quint64 generation = ++m_run;
    m_running = true;
    QList<ConnectorDetectionResult> rows;
    // Rows follow probe order: known tools, then local servers, then the on-device row.
    for (const ConnectorTemplate &tool : CLIDetector::knownCLIs())
        rows.append({tool.command, CLIDetector::displayName(tool.command), DetectionStatus::pending()});
    for (const CLIDetector::LocalAPIServer &server : m_services.probe->localServers())
        rows.append({server.id, server.name, DetectionStatus::pending()});
    if (offersOnDevice())
        rows.append({kOnDevice, CLIDetector::displayName(kOnDevice), DetectionStatus::pending()});
    setRows(rows);
    // The coroutine is detached, so start returns before any probe ends; failures are logged under
    // the runner's category.
    detach(run(generation), m_category, QStringLiteral("Detecting connectors"));
}

QCoro::Task<> ConnectorDetectionRunner::run(quint64 generation)
{
    // After any co_await, `this` may have been deleted; self turns null in that case, and it is
    // checked before any member is touched.
    QPointer<ConnectorDetectionRunner> self(this);
    // The probes of a stage run side by side, each applying its result as it ends; a stage ends
    // when its last result is applied.
    std::vector<QCoro::Task<>> tools;
    // QCoro tasks start eagerly, so every tool's probe begins in this loop. The awaits that follow
    // only wait for each one to end.
    for (const ConnectorTemplate &tool : CLIDetector::knownCLIs())
        tools.push_back(detectTool(tool, generation));
    for (QCoro::Task<> &tool : tools)
        co_await std::move(tool);
    // The || short-circuits, so isCurrentRun never reads a member of a deleted runner.
    if (!self || !isCurrentRun(generation))
        co_return;
    std::vector<QCoro::Task<>> servers;
    for (const CLIDetector::LocalAPIServer &server : m_services.probe->localServers())
        servers.push_back(probeServer(server, generation));
    for (QCoro::Task<> &server : servers)
        co_await std::move(server);
    if (!self || !isCurrentRun(generation))
        co_return;
    // Availability is asked again here, not remembered from start.
    if (offersOnDevice())
        applyOnDevice();
    finish();
}

QCoro::Task<> ConnectorDetectionRunner::detectTool(ConnectorTemplate tool, quint64 generation)
{
    QPointer<ConnectorDetectionRunner> self(this);
    setRowStatus(tool.command, DetectionStatus::detecting());
    QCoro::Task<std::optional<Connector>> call = detectOrNothing(m_services.probe, tool, &m_category);
    const std::optional<Connector> found = co_await std::move(call);
    if (!self || !isCurrentRun(generation))
        co_return;
    // A probe's find counts only when a stored connector has its command; otherwise the row reads
    // not found, even though the probe found the tool.
    if (found && isStored(tool.command)) {
        setRowStatus(tool.command, DetectionStatus::found(*found));
        offer(*found);
    } else {
        setRowStatus(tool.command, DetectionStatus::notFound());
    }
}

QCoro::Task<> ConnectorDetectionRunner::probeServer(CLIDetector::LocalAPIServer server, quint64 generation)
{
    QPointer<ConnectorDetectionRunner> self(this);
    setRowStatus(server.id, DetectionStatus::detecting());
    QCoro::Task<std::optional<qint64>> call = probeOrNothing(m_services.probe, server, &m_category);
    const std::optional<qint64> models = co_await std::move(call);
    if (!self || !isCurrentRun(generation))
        co_return;
    // A count of 0 is an answer.
    if (!models || !isStored(server.id)) {
        setRowStatus(server.id, DetectionStatus::notFound());
        co_return;
    }
    // The offered connector is built fresh from the server and the current time.
    const Connector connector = DetectionRows::localServerConnector(server, m_services.clock->now());
    setRowStatus(server.id, DetectionStatus::found(connector));
    offer(connector);
}

void ConnectorDetectionRunner::applyOnDevice()
{
    // No probe runs for the on-device model; its connector is assembled here, as a CLI-type
    // connector stamped with the current time.
    Connector connector;
    connector.command = kOnDevice;
    connector.path = QStringLiteral("builtin");
    connector.detectedAt = TimeFormat::toIso(m_services.clock->now());
    connector.connectorType = ConnectorType::cli;
    const bool stored = isStored(kOnDevice);
    if (stored)
        offer(connector);
    setRowStatus(kOnDevice, stored ? DetectionStatus::found(connector) : DetectionStatus::notFound());
}

void ConnectorDetectionRunner::finish()
{
    // Saved API connectors are appended before the running flag clears and finished is emitted, so
    // listeners see the complete lists.
    appendStoredAPIConnectors();
    m_running = false;
    Q_EMIT finished();
}

void ConnectorDetectionRunner::follow(std::shared_ptr<ConnectorDetectionRunner> source)
{
    // Answers of a run of this runner's own still out are dropped from now on.
    ++m_run;
    // The running flag stays true while the followed runner is running; stopFollowing clears it.
    m_running = true;
    m_followed = std::move(source);
    ConnectorDetectionRunner *followed = m_followed.get();
    // The source's rows and offers at this moment are copied, and later changes arrive through the
    // connections below.
    setRows(followed->rows());
    setDetected(followed->detected());
    // The source may already have finished its run by now; this runner then finishes at once, with
    // no connections made.
    if (!followed->isRunning()) {
        stopFollowing();
        Q_EMIT finished();
        return;
    }
    // The lambdas capture a raw pointer. It relies on m_followed owning that runner until
    // stopFollowing disconnects them.
    connect(followed, &ConnectorDetectionRunner::rowsChanged, this,
        [this, followed] { setRows(followed->rows()); });
    connect(followed, &ConnectorDetectionRunner::detectedChanged, this,
        [this, followed] { setDetected(followed->detected()); });
    // When the followed run ends, this runner stops following and reports its own finish.
    connect(followed, &ConnectorDetectionRunner::finished, this, [this] {
        stopFollowing();
        Q_EMIT finished();
    });
}

void ConnectorDetectionRunner::stopFollowing()
{
    if (!m_followed)
        return;
    // The connections are removed before the reset, since the reset may destroy the followed
    // runner.
    disconnect(m_followed.get(), nullptr, this, nullptr);
    m_followed.reset();
    // The running flag clears only when a follow was active; a runner's own run leaves here
    // untouched.
    m_running = false;
}

void ConnectorDetectionRunner::setRowStatus(const QString &id, const DetectionStatus &status)
{
    // It is a linear scan, so only the first row whose id matches changes.
    for (ConnectorDetectionResult &row : m_rows) {
        if (row.id != id)
            continue;
        row.status = status;
        Q_EMIT rowsChanged();
        return;
    }
}

void ConnectorDetectionRunner::offer(const Connector &connector)
{
    // With the option on, a repeated find replaces the earlier offer. If offers hold [claude] and
    // claude is found again, it is replaced in place and the list still has one entry. Without the
    // option it would have two.
    if (m_options.replaceByCommand) {
        for (Connector &kept : m_detected) {
            if (kept.command == connector.command) {
                kept = connector;
                Q_EMIT detectedChanged();
                return;
            }
        }
    }
    m_detected.append(connector);
    Q_EMIT detectedChanged();
}

bool ConnectorDetectionRunner::isStored(const QString &command) const
{
    try {
        // A connector counts as stored when a fetch by its command returns a value.
        return m_services.storage->connectors().fetch(command).has_value();
    } catch (const std::exception &error) {
        qCDebug(m_category).noquote()
            << QStringLiteral("Connector lookup for %1 failed, counted as not stored: %2")
                   .arg(command, Error::describe(error));
        return false;
    }
}

void ConnectorDetectionRunner::appendStoredAPIConnectors()
{
    QList<Connector> stored;
    try {
        stored = m_services.storage->connectors().fetchAll();
    } catch (const std::exception &error) {
        qCDebug(m_category).noquote() << QStringLiteral("Reading the saved connectors failed, none added: %1")
                                             .arg(Error::describe(error));
        return;
    }
    bool added = false;
    for (const Connector &connector : std::as_const(stored)) {
        // Only API-type connectors are added here; CLI and local-server offers come from the
        // probes.
        if (connector.connectorType != ConnectorType::api)
            continue;
        // Commands already on offer are skipped, so a probe's find and a saved connector never
        // appear twice.
        const bool offered = std::any_of(m_detected.cbegin(), m_detected.cend(),
            [&](const Connector &kept) { return kept.command == connector.command; });
        if (offered)
            continue;
        m_detected.append(connector);
        m_rows.append({connector.command, CLIDetector::displayName(connector.command),
            DetectionStatus::found(connector)});
        added = true;
    }
    // A single pair of notifications follows the loop, and only when something was appended.
    if (added) {
        Q_EMIT detectedChanged();
        Q_EMIT rowsChanged();
    }
}
