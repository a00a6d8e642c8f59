// Detection, the list's save rules, saving the list and its switches.

#include "app/AnalyticsManager.h"
#include "common/Detach.h"
#include "common/Logging.h"
#include "connectors/SandboxManager.h"
#include "storage/DatabaseManager.h"
#include "ui/connectors/ConnectorSetupViewModel.h"
#include "ui/connectors/DetectionRows.h"

#include <algorithm>

COLLOQUIN_DECLARE_LOG(lcConnectorSetupVM)

// What the probes of one detection pass share: the last one to end finishes the pass.
struct ConnectorSetupViewModel::DetectionPass
{
    // Starts at the number of local servers and is decremented by each probe as it ends.
    qsizetype probesLeft = 0;
};

ConnectorSetupViewModel::ConnectorRow *ConnectorSetupViewModel::row(const QString &id)
{
    // Returns a pointer into m_rows, which stays valid only until the list is changed or replaced.
    const auto it
        = std::find_if(m_rows.begin(), m_rows.end(), [&](const ConnectorRow &r) { return r.id == id; });
    return it == m_rows.end() ? nullptr : &*it;
}

QList<Connector> ConnectorSetupViewModel::remoteAPIConnectors() const
{
    // Saved API connectors whose command is a local server row are left out, because those servers
    // already have their own row.
    QSet<QString> servers;
    for (const ConnectorRow &r : m_rows) {
        if (r.kind.kind == ConnectorRowKind::Case::localAPI)
            servers.insert(r.id);
    }
    QList<Connector> remote;
    for (const Connector &connector : m_savedAPIConnectors) {
        if (!servers.contains(connector.command))
            remote.append(connector);
    }
    return remote;
}

void ConnectorSetupViewModel::replaceRow(const ConnectorRow &changed)
{
    // An unknown id is ignored and no signal is emitted.
    if (ConnectorRow *existing = row(changed.id)) {
        *existing = changed;
        Q_EMIT rowsChanged();
    }
}

void ConnectorSetupViewModel::startDetection()
{
    // Every known tool and local server starts as detecting and disabled, so the list shows all
    // rows before any probe ends. A server row starts with a model count of zero.
    setIsDetecting(true);
    QList<ConnectorRow> rows;
    for (const ConnectorTemplate &tool : CLIDetector::knownCLIs())
        rows.append({tool.command, CLIDetector::displayName(tool.command), DetectionStatus::detecting(),
            false, ConnectorRowKind::cli()});
    for (const CLIDetector::LocalAPIServer &server : std::as_const(m_services.localServers))
        rows.append(
            {server.id, server.name, DetectionStatus::detecting(), false, ConnectorRowKind::localAPI(0)});
    setRows(rows);
    // The run gets a guarded pointer and its own copy of the services, so it can keep running and
    // storing results after the view model is gone.
    detach(runDetection(QPointer(this), m_services), lcConnectorSetupVM(),
        QStringLiteral("Connector detection"));
}

QCoro::Task<> ConnectorSetupViewModel::runDetection(
    QPointer<ConnectorSetupViewModel> self, ConnectorSetupServices services)
{
    // The tools are detected together first. The local servers are probed only afterwards, each in
    // its own detached task.
    QCoro::Task<QList<Connector>> tools = CLIDetector::detectAllAsync(services.detection);
    const QList<Connector> found = co_await std::move(tools);
    if (self)
        self->applyToolResults(found);

    auto pass = std::make_shared<DetectionPass>();
    pass->probesLeft = services.localServers.size();
    // With no local servers, the pass ends right after the tools.
    if (pass->probesLeft == 0) {
        if (self)
            self->finishDetection();
        co_return;
    }
    // Both probes at once; each is applied as it ends.
    for (const CLIDetector::LocalAPIServer &server : std::as_const(services.localServers))
        detach(probeServer(self, services, server, pass), lcConnectorSetupVM(),
            QStringLiteral("Probing %1").arg(server.id));
}

QCoro::Task<> ConnectorSetupViewModel::probeServer(QPointer<ConnectorSetupViewModel> self,
    ConnectorSetupServices services, CLIDetector::LocalAPIServer server, std::shared_ptr<DetectionPass> pass)
{
    QCoro::Task<std::optional<qint64>> probe = CLIDetector::probeLocalServer(services.api.network, server);
    const std::optional<qint64> count = co_await std::move(probe);
    std::optional<Connector> connector;
    if (count) {
        connector = DetectionRows::localServerConnector(server, QDateTime::currentDateTimeUtc());
        // Stored at once, whether or not a sheet still shows it.
        try {
            services.storage->connectors().upsert(*connector);
        } catch (const std::exception &error) {
            qCDebug(lcConnectorSetupVM, "Storing the local server %s failed (the row stays found): %s",
                qUtf8Printable(server.id), error.what());
        }
    }
    // The result is applied only if the view model still lives. The shared counter is decremented
    // either way, because the pass outlives the view model.
    if (self)
        self->applyProbe(server, connector, count.value_or(0));
    // The last probe to end finishes the pass, whatever the order. With two servers the first end
    // leaves 1 and the second leaves 0.
    if (--pass->probesLeft == 0 && self)
        self->finishDetection();
}

void ConnectorSetupViewModel::applyToolResults(const QList<Connector> &found)
{
    // Only known tools that have a row are updated. A found connector for any other command is
    // ignored.
    for (const ConnectorTemplate &tool : CLIDetector::knownCLIs()) {
        ConnectorRow *target = row(tool.command);
        if (!target)
            continue;
        ConnectorRow changed = *target;
        const auto connector = std::find_if(
            found.cbegin(), found.cend(), [&](const Connector &c) { return c.command == tool.command; });
        if (connector == found.cend()) {
            changed.status = DetectionStatus::notFound();
            changed.isEnabled = false;
        } else if (CLIDetector::meetsMinimumVersion(tool.command, connector->version)) {
            changed.status = DetectionStatus::found(*connector);
            // A found tool that needs sign-in starts enabled only when it is already signed in.
            // Other found tools start enabled.
            changed.isEnabled = authRequiredCommands().contains(tool.command)
                ? SandboxManager::isAuthenticated(tool.command, ConnectorType::cli)
                : true;
        } else {
            changed.status
                = DetectionStatus::outdated(*connector, CLIDetector::minimumVersions().value(tool.command));
            changed.isEnabled = false;
        }
        replaceRow(changed);
    }
}

void ConnectorSetupViewModel::applyProbe(
    const CLIDetector::LocalAPIServer &server, const std::optional<Connector> &connector, qint64 modelCount)
{
    ConnectorRow *target = row(server.id);
    if (!target)
        return;
    ConnectorRow changed = *target;
    if (connector) {
        changed.status = DetectionStatus::found(*connector);
        // The probe's model count replaces the zero the row started with.
        changed.kind = ConnectorRowKind::localAPI(modelCount);
        changed.isEnabled = true;
    } else {
        changed.status = DetectionStatus::notFound();
        changed.isEnabled = false;
    }
    replaceRow(changed);
}

void ConnectorSetupViewModel::finishDetection()
{
    // The saved API connectors load first and the sign-in states after, and the sign-in states may
    // switch found rows on.
    loadSavedAPIConnectors();
    setIsDetecting(false);
    refreshAuthStatuses();
    const auto found = std::count_if(
        m_rows.cbegin(), m_rows.cend(), [](const ConnectorRow &r) { return r.status.isFound(); });
    qCInfo(lcConnectorSetupVM, "Connector detection complete: %lld found", static_cast<long long>(found));
    Q_EMIT detectionFinished();
}

void ConnectorSetupViewModel::refreshAuthStatuses()
{
    // The commands are sorted so they are checked in a fixed order. The map starts from the
    // current statuses, so entries for other commands stay.
    QStringList commands = authRequiredCommands().values();
    commands.sort();
    ConnectorAuthStatuses statuses = m_connectorAuthStatuses;
    for (const QString &command : std::as_const(commands)) {
        const bool signedIn = SandboxManager::isAuthenticated(command, ConnectorType::cli);
        statuses.insert(command,
            signedIn ? ConnectorAuthStatus::authenticated() : ConnectorAuthStatus::notAuthenticated());
    }
    setConnectorAuthStatuses(statuses);
    for (const QString &command : std::as_const(commands)) {
        ConnectorRow *target = row(command);
        // A found, signed-in tool that is off is switched on here. A row already on, not found or
        // not signed in is left alone, and no row is switched off here.
        if (!target || !ConnectorAuthStatusLookup::isSignedIn(statuses, command) || !target->status.isFound()
            || target->isEnabled)
            continue;
        target->isEnabled = true;
        Q_EMIT rowsChanged();
    }
}

void ConnectorSetupViewModel::adoptStoredState()
{
    QSet<QString> stored;
    try {
        // Reads which commands are stored. If the read fails, every row stays as it is.
        for (const Connector &connector : m_services.storage->connectors().fetchAll())
            stored.insert(connector.command);
    } catch (const std::exception &error) {
        qCCritical(lcConnectorSetupVM, "Failed to load connectors: %s", error.what());
        return;
    }
    bool changed = false;
    for (ConnectorRow &r : m_rows) {
        // Only found rows follow the table: a found row ends up on exactly when its command is
        // stored.
        if (!r.status.isFound() || r.isEnabled == stored.contains(r.id))
            continue;
        r.isEnabled = stored.contains(r.id);
        changed = true;
    }
    if (changed)
        Q_EMIT rowsChanged();
}

void ConnectorSetupViewModel::setIsFirstLaunch(bool firstLaunch)
{
    m_isFirstLaunch = firstLaunch;
}

std::optional<QString> ConnectorSetupViewModel::validationMessage() const
{
    // No message is given while detecting, and canSave refuses on its own then.
    if (m_isDetecting)
        return std::nullopt;
    const bool anyEnabled
        = std::any_of(m_rows.cbegin(), m_rows.cend(), [](const ConnectorRow &r) { return r.isEnabled; });
    // At first launch, a saved API connector without its own row in the list also satisfies the
    // at-least-one rule, even with no switch on.
    const bool anyAPICard = m_isFirstLaunch
        && std::any_of(
            m_savedAPIConnectors.cbegin(), m_savedAPIConnectors.cend(), [this](const Connector &c) {
                return std::none_of(
                    m_rows.cbegin(), m_rows.cend(), [&](const ConnectorRow &r) { return r.id == c.command; });
            });
    if (!anyEnabled && !anyAPICard)
        return tr("少なくとも1つのコネクタを有効にしてください");
    // Each enabled tool that needs sign-in must also be signed in, or the save is refused.
    for (const ConnectorRow &r : m_rows) {
        if (r.isEnabled && authRequiredCommands().contains(r.id)
            && !ConnectorAuthStatusLookup::isSignedIn(m_connectorAuthStatuses, r.id))
            return tr("有効なコネクタの認証を完了してください");
    }
    return std::nullopt;
}

bool ConnectorSetupViewModel::canSave() const
{
    return !m_isDetecting && !validationMessage();
}

bool ConnectorSetupViewModel::save()
{
    QSet<QString> blocked;
    QStringList agentNames;
    // This first pass only collects blockers, so nothing is stored unless no removal is blocked.
    // Agent names are kept once each, in the order first seen.
    for (const ConnectorRow &r : std::as_const(m_rows)) {
        const std::optional<QStringList> users = removalBlockers(r);
        if (!users)
            continue;
        blocked.insert(r.id);
        for (const QString &name : *users) {
            if (!agentNames.contains(name))
                agentNames.append(name);
        }
    }
    if (!blocked.isEmpty()) {
        // The ids are sorted so the log line is the same for the same set.
        QStringList ids = blocked.values();
        ids.sort();
        qCInfo(lcConnectorSetupVM, "Connector setup not saved: %s still in use",
            qUtf8Printable(ids.join(QStringLiteral(", "))));
        // The blocked rows are switched back on and the whole save is refused.
        refuseRemoval(blocked, agentNames);
        return false;
    }
    for (const ConnectorRow &r : std::as_const(m_rows))
        storeRow(r); // a row not found keeps a record stored earlier under its command
    logSavedList();
    return true;
}

void ConnectorSetupViewModel::saveConnector(const QString &id)
{
    const ConnectorRow *target = row(id);
    if (!target)
        return;
    // Only this one row is checked, and only its own blockers are named.
    if (const std::optional<QStringList> users = removalBlockers(*target)) {
        qCInfo(lcConnectorSetupVM, "Connector %s not removed: still in use", qUtf8Printable(id));
        refuseRemoval({id}, *users);
        return;
    }
    storeRow(*target);
    logSavedList();
    // A store that failed leaves the switch showing the table, not the wish.
    adoptStoredState();
}

std::optional<QStringList> ConnectorSetupViewModel::removalBlockers(const ConnectorRow &r) const
{
    // Only a found row that is being switched off can remove anything. A row that is on, or not
    // found, has no blockers.
    if (!r.status.isFound() || r.isEnabled)
        return std::nullopt;
    try {
        if (!m_services.storage->connectors().fetch(r.id))
            return std::nullopt; // nothing stored, nothing removed
        const QStringList users = m_services.storage->agents().namesUsingConnector(r.id);
        return users.isEmpty() ? std::nullopt : std::optional(users);
    } catch (const std::exception &error) {
        qCCritical(lcConnectorSetupVM, "Failed to check agents: %s", error.what());
        // A failed read returns an empty list, not nullopt. The removal is still refused, but
        // refuseRemoval then names no one.
        return QStringList();
    }
}

void ConnectorSetupViewModel::refuseRemoval(const QSet<QString> &ids, const QStringList &agentNames)
{
    bool changed = false;
    for (ConnectorRow &r : m_rows) {
        // Blocked rows go back on so the list matches what stays stored.
        if (ids.contains(r.id) && !r.isEnabled) {
            r.isEnabled = true;
            changed = true;
        }
    }
    if (changed)
        Q_EMIT rowsChanged();
    if (agentNames.isEmpty())
        return; // the agents could not be read: nobody to name
    setDeleteBlockedAgentNames(agentNames);
    setDeleteBlockedAlert(true);
}

void ConnectorSetupViewModel::storeRow(const ConnectorRow &r)
{
    // A row that is not found is skipped, so nothing stored for it is touched.
    if (!r.status.isFound())
        return;
    try {
        // On writes the found connector record; off removes the record stored under the command.
        if (r.isEnabled)
            m_services.storage->connectors().upsert(*r.status.connector);
        else
            m_services.storage->connectors().remove(r.id);
    } catch (const std::exception &error) {
        // The list keeps the user's choice; the other rows are still stored.
        qCDebug(
            lcConnectorSetupVM, "Storing the connector %s failed: %s", qUtf8Printable(r.id), error.what());
    }
}

void ConnectorSetupViewModel::logSavedList() const
{
    QStringList enabled;
    for (const ConnectorRow &r : m_rows) {
        if (r.isEnabled)
            enabled.append(r.id);
    }
    qCInfo(
        lcConnectorSetupVM, "Connector setup saved: %s", qUtf8Printable(enabled.join(QStringLiteral(", "))));
}

void ConnectorSetupViewModel::toggleConnector(const QString &id)
{
    ConnectorRow *target = row(id);
    // A row that is not found cannot be toggled. Nothing is stored here; storing happens through
    // save or saveConnector.
    if (!target || !target->status.isFound())
        return;
    target->isEnabled = !target->isEnabled;
    const bool enabled = target->isEnabled;
    Q_EMIT rowsChanged();
    // Only switching on is reported, and only when analytics is set.
    if (enabled && m_services.analytics)
        m_services.analytics->track(
            AnalyticsManager::Event::ConnectorEnabled, {{QStringLiteral("connector"), id}});
}
