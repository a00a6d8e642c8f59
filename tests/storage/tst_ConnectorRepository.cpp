/*
 * Tests ConnectorRepository, which stores Connector records keyed by command in the connectors
 * table of an on-disk database, together with the Connector helpers for default model lists and
 * icons. init builds a fresh temporary environment and database before every slot, so each slot
 * starts from an empty table. cleanup resets the manager before the environment that holds its
 * file. Rows inserted by raw SQL show how fromRow turns null, wrongly typed or unknown values into
 * defaults. upsert must refresh the detection fields while keeping a customPath that is already
 * stored.
 */
#include "storage/ConnectorRepository.h"
#include "storage/DatabaseManager.h"
#include "support/TempAppEnvironment.h"

#include <QDir>
#include <QTest>

namespace {

// Builds a CLI connector with every detection field set, varying only detectedAt. Two calls with
// the same time give equal records, which the tests use as expected values.
Connector claude(const QString &detectedAt)
{
    Connector c;
    c.command = QStringLiteral("claude");
    c.path = QStringLiteral("/usr/local/bin/claude");
    c.version = QStringLiteral("2.1.346 (Claude Code)");
    c.promptFlag = QStringLiteral("-p");
    c.detectedAt = detectedAt;
    return c;
}

} // namespace

class TestConnectorRepository : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempAppEnvironment> m_env;
    std::unique_ptr<DatabaseManager> m_manager;
    // Goes through the current manager each time, so it follows the new manager that init makes
    // for every slot.
    ConnectorRepository &repo() const { return m_manager->connectors(); }

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TempAppEnvironment>();
        QVERIFY(QDir().mkpath(m_env->appDataFolder()));
        // The data folder is made first because openOnDisk is given a file inside it.
        m_manager = DatabaseManager::openOnDisk(m_env->appDataFolder() + QStringLiteral("/Colloquin.db"));
    }
    void cleanup()
    {
        // The manager goes first because its database file lives in the environment's folder.
        m_manager.reset();
        m_env.reset();
    }

    // Sets the optional and enum fields on an API connector and checks both records come back
    // equal. The path and prompt flag are stored empty and must come back empty;
    // missingColumnsDecode shows an absent prompt flag would instead read as -p.
    void roundTripsEveryField()
    {
        Connector api;
        api.command = QStringLiteral("my-openai");
        api.path = QString();
        api.promptFlag = QString();
        api.streamFlag = QStringLiteral("--stream");
        api.customPath = QStringLiteral("/opt/x");
        api.detectedAt = QStringLiteral("2026-05-01T10:00:00Z");
        api.connectorType = ConnectorType::api;
        api.apiConnectorType = APIConnectorType::openaiCompatible;
        api.apiBaseURL = QStringLiteral("http://127.0.0.1:8080/v1");
        api.apiKeyRef = QStringLiteral("key-ref");
        api.adapterType = AdapterType::codex;
        api.authMethod = AuthMethod::chatgptOAuth;
        repo().upsert(api);
        repo().upsert(claude(QStringLiteral("2026-05-02T10:00:00Z")));

        QCOMPARE(repo().fetch(QStringLiteral("my-openai")), std::optional(api));
        QCOMPARE(repo().fetch(QStringLiteral("claude")),
            std::optional(claude(QStringLiteral("2026-05-02T10:00:00Z"))));
        QVERIFY(!repo().fetch(QStringLiteral("gemini")));

        // fetchAll orders newest detection first. The helper record was detected a day after the
        // API one, so it comes first although it was inserted second.
        const QList<Connector> all = repo().fetchAll();
        QCOMPARE(all.size(), 2);
        QCOMPARE(all.at(0).command, QStringLiteral("claude")); // newest detection first
        QCOMPARE(all.at(1).command, QStringLiteral("my-openai"));
    }

    // A fresh database holds no connectors: nothing is seeded into this table.
    void emptyTable() { QVERIFY(repo().fetchAll().isEmpty()); }

    // Removing one command leaves a record with a similar name in place, and removing a command
    // that is not stored neither throws nor touches other rows.
    void removeDeletesOnlyThatCommand()
    {
        repo().upsert(claude(QStringLiteral("2026-01-01T00:00:00Z")));
        Connector other = claude(QStringLiteral("2026-01-02T00:00:00Z"));
        other.command = QStringLiteral("claude-2");
        repo().upsert(other);

        repo().remove(QStringLiteral("claude"));
        repo().remove(QStringLiteral("not-there"));

        const QList<Connector> left = repo().fetchAll();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().command, QStringLiteral("claude-2"));
    }

    // Re-detection refreshes what detection knows and must never drop the user's own path.
    void upsertKeepsCustomPath()
    {
        Connector first = claude(QStringLiteral("2026-01-01T00:00:00Z"));
        first.customPath = QStringLiteral("/home/u/bin/claude-wrapper");
        repo().upsert(first);

        // The second upsert changes the path, clears the version, sets an adapter and brings a
        // different customPath. All of these replace the stored values except customPath, which
        // keeps the first value.
        Connector again = claude(QStringLiteral("2026-02-01T00:00:00Z"));
        again.path = QStringLiteral("/home/u/.local/bin/claude");
        again.version = std::nullopt;
        again.customPath = QStringLiteral("/elsewhere");
        again.adapterType = AdapterType::claude;
        repo().upsert(again);

        Connector expected = again;
        expected.customPath = first.customPath;
        QCOMPARE(repo().fetch(QStringLiteral("claude")), std::optional(expected));

        // The customPath kept for one command must not carry over to a command stored for the
        // first time.
        Connector fresh = claude(QStringLiteral("2026-02-01T00:00:00Z"));
        fresh.command = QStringLiteral("gemini");
        repo().upsert(fresh);
        QCOMPARE(repo().fetch(QStringLiteral("gemini"))->customPath, std::nullopt);
    }

    // Raw rows with odd values. A NULL prompt flag reads as -p. connector_type becomes api only
    // for the exact lower-case text, so API reads as cli. Enum texts whose letter case differs
    // read as absent, and a blob in prompt_flag is not taken as text, so the default is used.
    void decodesRowsWithDefaults_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("promptFlag");
        QTest::addColumn<bool>("isApi");
        QTest::addColumn<bool>("hasAdapter");
        QTest::addColumn<bool>("hasApiType");

        QTest::newRow("null prompt flag and types")
            << "INSERT INTO connectors (command, prompt_flag, connector_type) VALUES ('c', NULL, 'cli')"
            << "-p" << false << false << false;
        QTest::newRow("upper-case API is cli, unknown enum texts absent")
            << "INSERT INTO connectors (command, connector_type, adapter_type, api_connector_type) "
               "VALUES ('c', 'API', 'Claude', 'OpenAI')"
            << "-p" << false << false << false;
        QTest::newRow("exact texts decode") << "INSERT INTO connectors (command, prompt_flag, "
                                               "connector_type, adapter_type, api_connector_type) "
                                               "VALUES ('c', 'exec', 'api', 'gemini', 'googleAI')"
                                            << "exec" << true << true << true;
        QTest::newRow("blob in a text column takes the default")
            << "INSERT INTO connectors (command, prompt_flag, connector_type) VALUES ('c', x'2d70', 'cli')"
            << "-p" << false << false << false;
    }
    // Every row uses command c so a single fetch finds it; init gives each row an empty table, so
    // the inserts never clash.
    void decodesRowsWithDefaults()
    {
        QFETCH(QString, sql);
        QFETCH(QString, promptFlag);
        QFETCH(bool, isApi);
        QFETCH(bool, hasAdapter);
        QFETCH(bool, hasApiType);
        m_manager->db().execute(sql);
        const auto c = repo().fetch(QStringLiteral("c"));
        QVERIFY(c);
        QCOMPARE(c->promptFlag, promptFlag);
        QCOMPARE(c->connectorType == ConnectorType::api, isApi);
        QCOMPARE(c->adapterType.has_value(), hasAdapter);
        QCOMPARE(c->apiConnectorType.has_value(), hasApiType);
    }

    // fromRow is given a row with only the command column. Each missing column takes its default
    // (empty path, -p prompt flag, cli type, absent optionals) instead of throwing.
    void missingColumnsDecode()
    {
        const Connector c = ConnectorRepository::fromRow(
            {{QStringLiteral("command"), SQLiteValue::text(QStringLiteral("x"))}});
        QCOMPARE(c.command, QStringLiteral("x"));
        QCOMPARE(c.path, QString());
        QCOMPARE(c.promptFlag, QStringLiteral("-p"));
        QCOMPARE(c.connectorType, ConnectorType::cli);
        QVERIFY(!c.version && !c.customPath && !c.authMethod);
    }

    // Each command's built-in model list, with its size and first id. Local servers and unlisted
    // commands get an empty list, and the lookup is case-sensitive, so Claude finds nothing.
    void defaultModels_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::newRow("claude") << "claude" << 4 << "sonnet";
        QTest::newRow("gemini") << "gemini" << 5 << "gemini-2.5-pro";
        QTest::newRow("codex") << "codex" << 4 << "gpt-5.3-codex";
        QTest::newRow("chatgpt-api") << "chatgpt-api" << 6 << "gpt-4o";
        QTest::newRow("claude-api") << "claude-api" << 4 << "claude-sonnet-4-5-20250514";
        QTest::newRow("gemini-api") << "gemini-api" << 3 << "gemini-2.5-pro";
        QTest::newRow("ollama") << "ollama" << 0 << "";
        QTest::newRow("lmstudio") << "lmstudio" << 0 << "";
        QTest::newRow("letter case differs") << "Claude" << 0 << "";
    }
    void defaultModels()
    {
        QFETCH(QString, command);
        QFETCH(int, count);
        QFETCH(QString, first);
        const QList<ConnectorModel> &models = Connector::defaultModels(command);
        QCOMPARE(models.size(), count);
        if (count > 0)
            QCOMPARE(models.first().id, first);
        // Both calls must return a reference to the same stored list, not a fresh copy.
        QCOMPARE(&Connector::defaultModels(command), &models);
        // For claude the last entry is pinned as well, both its id and its display name.
        if (command == QLatin1String("claude"))
            QCOMPARE(models.last(),
                (ConnectorModel {QStringLiteral("opusplan"), QStringLiteral("Opus Plan (Opus+Sonnet)")}));
    }

    // A few commands map to a fixed icon whatever their API type. Other commands take their icon
    // from the API type, and with no type they get the non-asset name cloud.
    void icons_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("apiType");
        QTest::addColumn<bool>("isAsset");
        QTest::addColumn<QString>("name");
        QTest::newRow("codex whatever its type") << "codex"
                                                 << "anthropic" << true << "ConnectorIcons/icon-openai";
        QTest::newRow("ollama") << "ollama"
                                << "" << true << "ConnectorIcons/icon-ollama";
        QTest::newRow("lmstudio") << "lmstudio"
                                  << "" << true << "ConnectorIcons/icon-lmstudio";
        QTest::newRow("on-device") << "apple-intelligence"
                                   << "" << false << "brain";
        QTest::newRow("compatible API") << "my-llm"
                                        << "openaiCompatible" << true << "ConnectorIcons/icon-openai";
        QTest::newRow("anthropic API") << "x"
                                       << "anthropic" << true << "ConnectorIcons/icon-claude";
        QTest::newRow("google API") << "x"
                                    << "googleAI" << true << "ConnectorIcons/icon-gemini";
        QTest::newRow("no API type") << "x"
                                     << "" << false << "cloud";
    }
    void icons()
    {
        QFETCH(QString, command);
        QFETCH(QString, apiType);
        QFETCH(bool, isAsset);
        QFETCH(QString, name);
        Connector c;
        c.command = command;
        // An empty text gives no API type here, which the no-API-type row relies on.
        c.apiConnectorType = fromRawValue<APIConnectorType>(apiType);
        const ConnectorIconResource icon = c.iconResource();
        QCOMPARE(icon.kind == ConnectorIconResource::Kind::asset, isAsset);
        QCOMPARE(icon.name, name);
    }
};

QTEST_GUILESS_MAIN(TestConnectorRepository)
#include "tst_ConnectorRepository.moc"
