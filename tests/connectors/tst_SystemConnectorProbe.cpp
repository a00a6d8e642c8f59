/*
 * Checks that tasks started by a SystemConnectorProbe still complete after the probe is destroyed.
 * A shell script named claude is written into a temporary bin folder and set as the only search
 * path. A FakeHttpServer answers model listings after a delay. Detection and a local-server probe
 * are started, the probe is reset, and both tasks are then run to completion.
 */
#include "connectors/SystemConnectorProbe.h"
#include "support/FakeHttpServer.h"
#include "support/RunTask.h"
#include "support/TempAppEnvironment.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTest>

class TestSystemConnectorProbe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The wizard may close while a probe runs: the running calls keep what they need.
    void callsOutliveTheProbe()
    {
        TempAppEnvironment env;
        const QString bin = env.root() + QStringLiteral("/bin");
        QVERIFY(QDir().mkpath(bin));
        QFile tool(bin + QStringLiteral("/claude"));
        QVERIFY(tool.open(QIODevice::WriteOnly));
        tool.write("#!/bin/sh\necho '2.0.1 (Claude Code)'\n");
        tool.close();
        // Owner execute permission lets detection run the script and read the version it echoes.
        QVERIFY(tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        FakeHttpServer server;
        QVERIFY(server.listen());
        // The 100 ms delay keeps the listing request in flight past probe.reset(). The body holds
        // two model entries, so the expected count is 2.
        server.setDefaultReply(FakeHttpReply::json(200, R"({"data":[{"id":"a"},{"id":"b"}]})").delayed(100));
        QNetworkAccessManager network;
        CLIDetector::Context context;
        context.searchPath = {bin};

        // The fake server's port and port 1 give two local servers: the first at the server's /v1
        // URL, the last on port 1.
        auto probe = std::make_unique<SystemConnectorProbe>(network, context, server.port(), 1);
        const QList<CLIDetector::LocalAPIServer> servers = probe->localServers();
        QCOMPARE(servers.first().baseURL, server.urlText(QStringLiteral("/v1")));
        QCOMPARE(servers.last().port, 1);
        QCoro::Task<std::optional<Connector>> detection = probe->detect(CLIDetector::knownCLIs().first());
        QCoro::Task<std::optional<qint64>> listing = probe->probeLocalServer(servers.first());
        // The probe is destroyed while both tasks are still pending; they must not depend on it
        // from here on.
        probe.reset();

        const std::optional<Connector> found = runTask(std::move(detection));
        QVERIFY(found);
        QCOMPARE(found->path, bin + QStringLiteral("/claude"));
        QCOMPARE(found->version.value_or(QString()), QStringLiteral("2.0.1 (Claude Code)"));
        QCOMPARE(runTask(std::move(listing)), std::optional<qint64>(2));
    }
};

QTEST_GUILESS_MAIN(TestSystemConnectorProbe)
#include "tst_SystemConnectorProbe.moc"
