#pragma once

#include "model/Agent.h"
#include "connectors/StoppableWork.h"
#include "model/Connector.h"
#include "platform/SystemLanguage.h"
#include "runner/IntroductionGenerator.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <chrono>

class ConnectorMutex;
class DatabaseManager;
class MessageSender;
class OnDeviceModel;
class ProcessLauncher;
class SandboxManager;

// Asks a new agent, through its own connector, for a short first-person self-introduction and
// cleans the answer. Stores nothing and writes no process log.
class IntroductionService final : public IntroductionGenerator
{
public:
    struct Dependencies
    {
        DatabaseManager *storage = nullptr;
        OnDeviceModel *onDeviceModel = nullptr;
        MessageSender *sender = nullptr;
        ProcessLauncher *launcher = nullptr;
        ConnectorMutex *mutex = nullptr;
        SandboxManager *sandbox = nullptr;
        std::chrono::milliseconds cliTimeout = std::chrono::seconds(60);
        // Where the introductions' runs and requests are known, so that the application's
        // stops reach them; the service keeps its own list when absent.
        StoppableWork *work = nullptr;
    };

    IntroductionService(Dependencies dependencies, SystemLanguage language = SystemLanguage::system());

    // The cleaned introduction. Throws IntroductionError (and, on the on-device path, the
    // model's own error unchanged).
    QCoro::Task<QString> generateIntroduction(Agent agent) override;
    void abandon(const QString &agentId) override;

    // The prompt the agent is asked; `japanese` chooses its form.
    static QString introductionPrompt(const Agent &agent, bool japanese);
    // Known preambles, enclosing quotes, Markdown marks and length removed; empty for a text
    // that reads like instructions rather than an introduction.
    static QString cleanIntroduction(const QString &text);

private:
    QCoro::Task<QString> generateViaOnDeviceModel(QString prompt, QString languageRule);
    QCoro::Task<QString> generateViaAPI(
        Connector connector, Agent agent, QString prompt, QString languageRule, StopTicket ticket);
    QCoro::Task<QString> generateViaCLI(Agent agent, QString prompt, StopTicket ticket);
    QCoro::Task<QString> runCLI(Agent agent, QString prompt, StopTicket ticket);
    StoppableWork &work() { return m_deps.work ? *m_deps.work : m_ownWork; }

    Dependencies m_deps;
    SystemLanguage m_language;
    StoppableWork m_ownWork;
    // Run id -> agent id of the introductions in progress.
    QHash<QString, QString> m_introducing;
};
