#pragma once

#include "connectors/CLIDetector.h"
#include "model/Connector.h"
#include "model/ConnectorDetectionResult.h"
#include "model/DetectionStatus.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <memory>

class Clock;
class ConnectorProbe;
class DatabaseManager;
class OnDeviceModel;

// The connector detection of the wizards that run their own (agent creation, onboarding): its
// rows and the connectors it offers.
//
// A run sets one pending row per known tool and local server (and the on-device model when one
// is available and the owner offers it), then probes the tools side by side, then the servers
// side by side, each row taking its result as its probe ends; then settles the on-device row
// from the stored table alone, and ends with a found row for every saved API connector not on
// offer yet. A find is offered only when a connector row is stored under its command, and the
// offer carries what this run found, not the stored row. A failed probe or read counts as not
// found and is logged at debug level under the owner's category.
//
// A new run makes every earlier one stale: its remaining answers are dropped. Offers are never
// emptied by a run. The runner may be deleted while a run is out. GUI thread only.
class ConnectorDetectionRunner : public QObject
{
    Q_OBJECT

public:
    // Storage and the on-device model outlive every runner; the probe and the clock are shared so
    // that a probe still out keeps them alive.
    struct Services
    {
        DatabaseManager *storage = nullptr;
        std::shared_ptr<ConnectorProbe> probe;
        std::shared_ptr<Clock> clock;
        // None: no on-device row.
        const OnDeviceModel *onDeviceModel = nullptr;
    };

    struct Options
    {
        // A find whose command is on offer already replaces that offer (repeated runs keep one
        // offer per command); otherwise every find is appended.
        bool replaceByCommand = false;
    };

    // `category` must outlive the runner (a logging category is static).
    ConnectorDetectionRunner(
        Services services, Options options, const QLoggingCategory &category, QObject *parent = nullptr);
    ~ConnectorDetectionRunner() override;

    // One row per probe, in probe order, then a row per saved API connector added. Every write
    // notifies.
    const QList<ConnectorDetectionResult> &rows() const { return m_rows; }
    void setRows(const QList<ConnectorDetectionResult> &rows);
    // The connectors on offer: earlier offers, then this run's finds in the order they end, then
    // the saved API connectors. Every write notifies.
    const QList<Connector> &detected() const { return m_detected; }
    void setDetected(const QList<Connector> &connectors);

    // From a start until its run (or the run it follows) finishes.
    bool isRunning() const { return m_running; }
    // Whether the on-device row is part of a run started now.
    bool offersOnDevice() const;

    // Sets the pending rows and starts a run; returns at once. When a run of another runner was
    // handed over (followRunInProgress) and is still that runner's latest, it is shown instead of
    // probing again.
    void start();

    // Makes `source`'s run in progress this runner's next start: that start takes its rows and
    // offers, follows them until it finishes, and then finishes too. Nothing when `source` is not
    // running; forgotten when `source` starts another run meanwhile.
    void followRunInProgress(std::shared_ptr<ConnectorDetectionRunner> source);

Q_SIGNALS:
    void rowsChanged();
    void detectedChanged();
    // A run has applied its last result and added the saved API connectors.
    void finished();

private:
    QCoro::Task<> run(quint64 generation);
    QCoro::Task<> detectTool(ConnectorTemplate tool, quint64 generation);
    QCoro::Task<> probeServer(CLIDetector::LocalAPIServer server, quint64 generation);
    void applyOnDevice();
    void finish();
    void follow(std::shared_ptr<ConnectorDetectionRunner> source);
    void stopFollowing();
    bool isCurrentRun(quint64 generation) const { return generation == m_run; }
    // Gives the first row with this id the status; nothing when there is none.
    void setRowStatus(const QString &id, const DetectionStatus &status);
    void offer(const Connector &connector);
    // A connectors row with this command exists; a read error counts as none.
    bool isStored(const QString &command) const;
    void appendStoredAPIConnectors();

    Services m_services;
    Options m_options;
    const QLoggingCategory &m_category;
    QList<ConnectorDetectionResult> m_rows;
    QList<Connector> m_detected;
    quint64 m_run = 0;
    bool m_running = false;
    // Handed over by followRunInProgress: the runner and the run of it that the next start shows.
    std::shared_ptr<ConnectorDetectionRunner> m_handedOver;
    quint64 m_handedOverRun = 0;
    // The runner whose run this one shows now.
    std::shared_ptr<ConnectorDetectionRunner> m_followed;
};
