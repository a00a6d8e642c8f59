#pragma once

#include "common/Error.h"
#include "connectors/ConnectorProbe.h"
#include "connectors/SandboxManager.h"
#include "platform/AppPaths.h"
#include "runner/IntroductionGenerator.h"
#include "storage/ConnectorRepository.h"
#include "storage/DatabaseManager.h"
#include "support/RecordingTerminal.h"
#include "support/ReleaseGate.h"
#include "support/ScriptedRandomSource.h"
#include "support/StorageFixture.h"
#include "support/TestTime.h"
#include "ui/agents/wizard/AgentCreationWizardViewModel.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>

// Answers detection as the test says, in the order the test releases the answers.
class FakeProbe final : public ConnectorProbe
{
public:
    QCoro::Task<std::optional<Connector>> detect(ConnectorTemplate tool) override
    {
        calls.append(tool.command);
        auto released = gateFor(tool.command)->awaitRelease();
        co_await released;
        ++answered;
        co_return tools.value(tool.command);
    }
    QCoro::Task<std::optional<qint64>> probeLocalServer(CLIDetector::LocalAPIServer server) override
    {
        calls.append(server.id);
        auto released = gateFor(server.id)->awaitRelease();
        co_await released;
        ++answered;
        co_return servers.value(server.id);
    }
    QList<CLIDetector::LocalAPIServer> localServers() const override
    {
        return CLIDetector::localServers(1, 2);
    }

    // The oldest probe of `id` still waiting answers now (a repeated detection probes again).
    void answer(const QString &id)
    {
        QList<ReleaseGate *> &waiting = m_gates[id];
        if (!waiting.isEmpty())
            waiting.takeFirst()->release();
    }
    // Whether `id` has been probed.
    bool isPending(const QString &id) const { return m_probed.contains(id); }

    // What each probe answers: a tool's record, a server's model count; none when absent.
    QHash<QString, std::optional<Connector>> tools;
    QHash<QString, std::optional<qint64>> servers;
    QStringList calls;
    // Probes that have answered; the wizard has taken each answer by the time this counts it.
    int answered = 0;

private:
    ReleaseGate *gateFor(const QString &id)
    {
        auto *gate = new ReleaseGate;
        gate->setParent(&m_owner);
        m_gates[id].append(gate);
        m_probed.insert(id);
        return gate;
    }

    QObject m_owner;
    QHash<QString, QList<ReleaseGate *>> m_gates;
    QSet<QString> m_probed;
};

// A failure with a fixed description, as a generator throws it.
class FakeIntroductionError final : public Error
{
public:
    explicit FakeIntroductionError(QString text)
        : m_text(std::move(text))
    {
    }
    QString description() const override { return m_text; }

private:
    QString m_text;
};

// Every call waits until the test resolves or fails it.
class FakeGenerator final : public IntroductionGenerator
{
public:
    QCoro::Task<QString> generateIntroduction(Agent agent) override
    {
        const qsizetype index = agents.size();
        agents.append(agent);
        auto *gate = new ReleaseGate;
        gate->setParent(&m_owner);
        m_gates.append(gate);
        m_outcomes.append(Outcome());
        auto released = gate->awaitRelease();
        co_await released;
        ++ended;
        const Outcome outcome = m_outcomes.at(index);
        if (outcome.failure)
            throw FakeIntroductionError(*outcome.failure);
        co_return outcome.text;
    }

    void resolve(qsizetype call, const QString &text)
    {
        m_outcomes[call].text = text;
        m_gates.at(call)->release();
    }
    void fail(qsizetype call, const QString &description)
    {
        m_outcomes[call].failure = description;
        m_gates.at(call)->release();
    }

    QList<Agent> agents;
    // Calls that have answered; the wizard has taken each answer by the time this counts it.
    int ended = 0;

private:
    struct Outcome
    {
        QString text;
        std::optional<QString> failure;
    };
    QObject m_owner;
    QList<ReleaseGate *> m_gates;
    QList<Outcome> m_outcomes;
};

// A wizard's services over a real database, the real sandbox manager with a recorded terminal,
// fakes for detection and introductions, seeded chance and a fixed clock.
struct AgentWizardFixture
{
    AgentWizardFixture()
        : terminal(std::make_shared<RecordingTerminal>())
        , sandbox(terminal)
        , probe(std::make_shared<FakeProbe>())
        , generator(std::make_shared<FakeGenerator>())
        , random(std::make_shared<ScriptedRandomSource>(7))
        , clock(std::make_shared<ManualClock>())
    {
        terminal->answer = true;
    }

    AgentCreationWizardViewModel::Services services(const QLocale &locale = QLocale(QLocale::English))
    {
        AgentCreationWizardViewModel::Services out;
        out.storage = &storage.manager();
        out.probe = probe;
        out.sandbox = &sandbox;
        out.introductions = generator;
        out.random = random;
        out.clock = clock;
        out.locale = locale;
        return out;
    }

    std::unique_ptr<AgentCreationWizardViewModel> wizard(const QLocale &locale = QLocale(QLocale::English))
    {
        return std::make_unique<AgentCreationWizardViewModel>(services(locale));
    }

    static Connector tool(const QString &command, const QString &path = {})
    {
        Connector connector;
        connector.command = command;
        connector.path = path.isEmpty() ? QStringLiteral("/usr/bin/") + command : path;
        connector.version = QStringLiteral("1.0.0");
        connector.detectedAt = QStringLiteral("2026-01-01T00:00:00Z");
        return connector;
    }

    static Connector api(const QString &command, APIConnectorType type = APIConnectorType::openaiCompatible,
        const QString &detectedAt = QStringLiteral("2026-01-02T00:00:00Z"))
    {
        Connector connector;
        connector.command = command;
        connector.connectorType = ConnectorType::api;
        connector.apiConnectorType = type;
        connector.apiBaseURL = QStringLiteral("http://127.0.0.1:9/v1");
        connector.detectedAt = detectedAt;
        return connector;
    }

    void store(const Connector &connector) { storage.manager().connectors().upsert(connector); }

    // A credential file of `bytes` bytes in the agents home ("gemini" or "codex").
    static void signIn(const QString &command, int bytes)
    {
        const QString relative = command == QLatin1String("gemini")
            ? QStringLiteral(".gemini/oauth_creds.json")
            : QStringLiteral(".codex/auth.json");
        const QString path = AppPaths::dataFolder() + QStringLiteral("/.agentshome/") + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QByteArray(bytes, 'x'));
    }

    StorageFixture storage;
    std::shared_ptr<RecordingTerminal> terminal;
    SandboxManager sandbox;
    std::shared_ptr<FakeProbe> probe;
    std::shared_ptr<FakeGenerator> generator;
    std::shared_ptr<ScriptedRandomSource> random;
    std::shared_ptr<ManualClock> clock;
};
