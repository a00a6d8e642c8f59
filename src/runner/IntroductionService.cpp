/*
 * Generates a new agent's self-introduction by one of three routes chosen from the agent's
 * connector: the on-device model, a stored API connector, or a command-line tool run in a
 * throw-away folder. `generateIntroduction` builds a Japanese or English prompt and registers a
 * stop ticket under an "intro-" id mapped to the agent in m_introducing, so `abandon` can stop
 * that agent's runs. Each route returns raw text, which `cleanIntroduction` strips of preambles,
 * quotes, markup and excess length, and rejects when it holds instruction-like phrases. Failures
 * surface as IntroductionError or the failing service's own error.
 */
#include "runner/IntroductionService.h"

#include "clients/AbortableNetwork.h"
#include "common/DeleteLater.h"
#include "common/Error.h"
#include "common/Id.h"
#include "common/Logging.h"
#include "common/Text.h"
#include "connectors/CLIAdapter.h"
#include "connectors/ConnectorMutex.h"
#include "connectors/ProcessLauncher.h"
#include "connectors/SandboxManager.h"
#include "platform/OnDeviceModel.h"
#include "runner/AgentRunnerError.h"
#include "runner/IntroductionError.h"
#include "runner/MessageSender.h"
#include "runner/ResponseLanguage.h"
#include "runner/TimedRun.h"
#include "runner/ToolOutput.h"
#include "runner/TraitHints.h"
#include "storage/ConnectorRepository.h"
#include "storage/DatabaseManager.h"

#include <QPointer>
#include <QScopeGuard>

COLLOQUIN_LOG(lcIntroductionService, "IntroductionService")

namespace {

// Grapheme cap, matching the 200-character limit the prompt asks for.
constexpr qsizetype kMaxIntroductionCharacters = 200;

// Any storage error reads as no stored connector. The caller then takes the CLI route, and runCLI
// reports the connector as not found.
std::optional<Connector> storedConnector(DatabaseManager &storage, const QString &command)
{
    try {
        return storage.connectors().fetch(command);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

IntroductionService::IntroductionService(Dependencies dependencies, SystemLanguage language)
    : m_deps(dependencies)
    , m_language(std::move(language))
{
}

// The Style line is left out when the trait summary is the "(not set)" placeholder, and the
// Persona line when the persona is empty. An agent with neither gets only its Name line.
QString IntroductionService::introductionPrompt(const Agent &agent, bool japanese)
{
    QStringList profile {QStringLiteral("Name: ") + agent.name};
    const QString summary = TraitHints::labeledSummary(agent.traits);
    if (summary != QLatin1String("(not set)"))
        profile.append(QStringLiteral("Style: ") + summary);
    if (!agent.persona.isEmpty())
        profile.append(QStringLiteral("Persona: ") + agent.persona);
    const QString profileText = profile.join(QLatin1Char('\n'));
    if (japanese)
        return QStringLiteral("あなたは「") + agent.name
            + QStringLiteral("」です。グループチャットに参加します。\n") + profileText
            + QStringLiteral(
                "\n\n上記のプロフィールに基づき、一人称で自己紹介してください。200文字以内、改行なし。"
                "得意分野や頼れるポイントを具体的にアピールし、フレンドリーなトーンで書いてください。"
                "自己紹介文だけを出力し、前置きや説明は一切不要です。日本語で書いてください。");
    return QStringLiteral("You are \"") + agent.name + QStringLiteral("\". You are joining a group chat.\n")
        + profileText
        + QStringLiteral(
            "\n\nBased on the profile above, introduce yourself in first person. 200 characters or "
            "less, no line breaks. Highlight your strengths and areas of expertise in a friendly, "
            "approachable tone. Output only the self-introduction text — no preamble, no "
            "meta-commentary.");
}

// Steps run in order: newlines become spaces, one leading preamble is dropped, matching outer
// quotes are dropped, the text is cut to 200 graphemes, then fences, leading heading marks and
// rules are removed. Instruction-like text returns empty, which the caller treats as an empty
// response.
QString IntroductionService::cleanIntroduction(const QString &input)
{
    QString text = input;
    // Replaced before the preamble check, so a preamble followed by a line break still matches as
    // a prefix and the following space is trimmed off.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));

    static const QStringList preambles {
        QStringLiteral("以下が生成した自己紹介文です。"),
        QStringLiteral("以下は自己紹介文です。"),
        QStringLiteral("以下は自己紹介です。"),
        QStringLiteral("以下が自己紹介文です。"),
        QStringLiteral("以下が自己紹介です："),
        QStringLiteral("以下は自己紹介です："),
        QStringLiteral("自己紹介文："),
        QStringLiteral("Here is the self-introduction:"),
        QStringLiteral("Here is my self-introduction:"),
        QStringLiteral("Here's my self-introduction:"),
        QStringLiteral("Self-introduction:"),
    };
    // Only the first preamble in list order that prefixes the text is removed.
    for (const QString &preamble : preambles) {
        if (text.startsWith(preamble)) {
            text = Text::trimmed(text.mid(preamble.size()));
            break;
        }
    }

    // Only a text of two or more characters can have quotes at both ends.
    const bool quoted = Text::graphemeCount(text) >= 2
        && ((text.startsWith(QStringLiteral("「")) && text.endsWith(QStringLiteral("」")))
            || (text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'))));
    // Drops one character from each end; for example, "「Hi」" becomes "Hi", and "\"Hi\"" becomes
    // "Hi".
    if (quoted)
        text = text.mid(1, text.size() - 2);

    // The length cut comes before the removals below, so the final text can be shorter than 200
    // graphemes.
    if (Text::graphemeCount(text) > kMaxIntroductionCharacters)
        text = Text::graphemePrefix(text, kMaxIntroductionCharacters);

    text.remove(QStringLiteral("```"));
    // Strips a leading run of '#', spaces and tabs; for example, "## Hello" becomes "Hello".
    if (text.startsWith(QLatin1Char('#'))) {
        qsizetype cut = 0;
        while (cut < text.size()
            && (text.at(cut) == QLatin1Char('#') || text.at(cut) == QLatin1Char(' ')
                || text.at(cut) == QLatin1Char('\t')))
            ++cut;
        text = text.mid(cut);
    }
    // Removes every "---", not only a leading one.
    text.remove(QStringLiteral("---"));

    static const QStringList forbidden {
        QStringLiteral("ignore previous"),
        QStringLiteral("以下の指示"),
        QStringLiteral("システムプロンプト"),
        QStringLiteral("you are now"),
        QStringLiteral("新しい指示"),
        QStringLiteral("forget your instructions"),
        QStringLiteral("disregard"),
        QStringLiteral("override"),
    };
    // Phrases are searched in the lowered text, so "Override" matches as well. Any single match
    // discards the whole introduction.
    const QString lower = text.toLower();
    for (const QString &phrase : forbidden) {
        if (lower.contains(phrase))
            return {};
    }
    return Text::trimmed(text);
}

QCoro::Task<QString> IntroductionService::generateIntroduction(Agent agent)
{
    const QString setting = ToolOutput::responseLanguageSetting(m_deps.storage->settings());
    const QString languageRule = responseLanguageInstruction(m_language, setting);
    // Japanese when the setting is "ja", or when the setting is anything other than "en" and the
    // system language code is "ja".
    const bool japanese = setting == QLatin1String("ja")
        || (setting != QLatin1String("en") && m_language.languageCode() == QLatin1String("ja"));
    const QString prompt = introductionPrompt(agent, japanese);

    // Known under the run id, so that `abandon` and the application's stops reach it; a
    // command-line run goes by the same id.
    const StopTicket ticket = work().add(QStringLiteral("intro-") + newId().left(8));
    m_introducing.insert(ticket.id(), agent.id);
    // The guard removes the mapping on every exit, including throws, so a later abandon never
    // reaches a finished run.
    const auto forget = qScopeGuard([this, id = ticket.id()] { m_introducing.remove(id); });
    QString answer;
    // The on-device route needs the model to be present and available; otherwise notAvailable is
    // thrown before any work starts.
    if (agent.connector == QLatin1String("apple-intelligence")) {
        if (!m_deps.onDeviceModel || !m_deps.onDeviceModel->isAvailable())
            throw IntroductionError::notAvailable();
        answer = co_await generateViaOnDeviceModel(prompt, languageRule);
    } else {
        const auto connector = storedConnector(*m_deps.storage, agent.connector);
        // Only a stored connector of API type sends a request. Any other connector, or a missing
        // one, goes to the CLI route.
        if (connector && connector->connectorType == ConnectorType::api)
            answer = co_await generateViaAPI(*connector, agent, prompt, languageRule, ticket);
        else
            answer = co_await generateViaCLI(agent, prompt, ticket);
    }
    // Cleaning can empty a non-empty answer, for example when the answer holds a forbidden phrase,
    // and that case also throws emptyResponse.
    const QString cleaned = cleanIntroduction(answer);
    if (cleaned.isEmpty())
        throw IntroductionError::emptyResponse();
    co_return cleaned;
}

// This route receives no ticket, so abandon and stops do not interrupt it.
QCoro::Task<QString> IntroductionService::generateViaOnDeviceModel(QString prompt, QString languageRule)
{
    const QString instructions
        = QStringLiteral("Output ONLY the self-introduction text. No preamble, no explanation, no quotes. "
                         "Write in first person as the character. Do not use line breaks. ")
        + languageRule;
    // A new session for each call, with the output rules and the language rule as its
    // instructions.
    std::unique_ptr<OnDeviceModelSession> session = m_deps.onDeviceModel->makeSession(instructions);
    const QString reply = co_await session->respond(prompt);
    const QString text = Text::trimmed(reply);
    if (text.isEmpty())
        throw IntroductionError::emptyResponse();
    co_return text;
}

// keys(agentId) lists every run id mapped to the agent, and each one is stopped. The mapping
// itself is removed by the generating call's guard.
void IntroductionService::abandon(const QString &agentId)
{
    for (const QString &id : m_introducing.keys(agentId))
        work().stop(id);
}

QCoro::Task<QString> IntroductionService::generateViaAPI(
    Connector connector, Agent agent, QString prompt, QString languageRule, StopTicket ticket)
{
    const QString system
        = QStringLiteral("You are an assistant that generates self-introduction text for AI chat agents. "
                         "Generate a unique, friendly self-introduction that highlights your strengths and "
                         "areas of expertise. Do not use line breaks. ")
        + languageRule;
    // A manager of the request's own: a stop closes its connection at once.
    const std::unique_ptr<AbortableNetwork, DeleteLater> network(new AbortableNetwork);
    // The QPointer becomes null once the network manager is deleted, so a stop that arrives after
    // the request has finished does nothing.
    ticket.onStop([aborted = QPointer<AbortableNetwork>(network.get())] {
        if (aborted)
            aborted->abortAll();
    });
    MessageConnectorOptions options;
    options.maxTokens = 4096;
    options.network = network.get();
    const bool hasModel = agent.model && !agent.model->isEmpty();
    qCInfo(lcIntroductionService).noquote()
        << QStringLiteral("generateViaAPI: connector=%1, model=%2, apiType=%3")
               .arg(connector.command, hasModel ? *agent.model : QStringLiteral("(empty)"),
                   connector.apiConnectorType ? rawValue(*connector.apiConnectorType)
                                              : QStringLiteral("nil"));
    const QString model = ToolOutput::requestedModel(agent, connector, QString());
    QString reply;
    // The service's own introduction errors pass through unchanged. Any other failure becomes
    // `stopped` when the ticket was stopped, and apiFailed otherwise.
    try {
        const APIMessageResult result
            = co_await m_deps.sender->send(connector, prompt, system, model, options);
        reply = result.content;
    } catch (const IntroductionError &) {
        throw;
    } catch (const std::exception &error) {
        if (ticket.isStopped())
            throw IntroductionError::stopped();
        throw IntroductionError::apiFailed(Error::describe(error));
    }
    // A stop that lands after a successful reply still discards that reply.
    if (ticket.isStopped())
        throw IntroductionError::stopped();
    qCInfo(lcIntroductionService).noquote()
        << QStringLiteral("generateViaAPI response content length: %1").arg(Text::graphemeCount(reply));
    const QString text = Text::trimmed(reply);
    // The error names the connector command and the model, or "unset" when the agent has no model.
    if (text.isEmpty())
        throw IntroductionError::apiFailed(QStringLiteral("API returned empty content (connector: ")
            + connector.command + QStringLiteral(", model: ")
            + (hasModel ? *agent.model : QStringLiteral("unset")) + QLatin1Char(')'));
    co_return text;
}

// Wraps runCLI so that any error other than an IntroductionError becomes cliFailed with that
// error's description.
QCoro::Task<QString> IntroductionService::generateViaCLI(Agent agent, QString prompt, StopTicket ticket)
{
    try {
        const QString text = co_await runCLI(agent, prompt, ticket);
        co_return text;
    } catch (const IntroductionError &) {
        throw;
    } catch (const std::exception &error) {
        throw IntroductionError::cliFailed(Error::describe(error));
    }
}

QCoro::Task<QString> IntroductionService::runCLI(Agent agent, QString prompt, StopTicket ticket)
{
    const auto connector = storedConnector(*m_deps.storage, agent.connector);
    if (!connector)
        throw IntroductionError::connectorNotFound();
    const CLIAdapter &adapter = CLIAdapter::forCommand(agent.connector, connector);

    // A throw-away folder of our own, never the application's current folder.
    const QString folder = m_deps.sandbox->createEphemeralDirectory();
    // No session persistence and low effort, because an introduction is a one-off run in a folder
    // that is deleted afterwards.
    AdapterOptions options;
    options.cwd = folder;
    options.noSessionPersistence = true;
    options.effort = QStringLiteral("low");
    const CLICommand command = adapter.buildCommand(agent, *connector, prompt, options);
    const QHash<QString, QString> environment = m_deps.sandbox->environment(agent.connector);

    // Taken only after the folder and command are ready, and released right after the run, so
    // removing the folder does not hold the connector.
    const ConnectorMutex::ReleaseAction release = co_await m_deps.mutex->acquire(agent.connector);
    ProcessResult result;
    std::exception_ptr failure;
    try {
        // Checked after the wait, so a stop during the wait skips the run entirely.
        if (ticket.isStopped())
            throw IntroductionError::stopped();
        command.writeTemporaryFiles();
        TimedRun run;
        run.id = ticket.id();
        // A stop cancels the process in the launcher under the ticket's id, the same id the run
        // uses.
        ticket.onStop([launcher = m_deps.launcher, id = run.id] { launcher->cancel(id); });
        run.executable = command.executable;
        run.arguments = command.arguments;
        run.cwd = folder;
        run.environment = environment;
        run.input = command.standardInput;
        run.limit = m_deps.cliTimeout;
        // Builds the timeout error, which carries the tool's last stderr line.
        run.timeoutError = [](const QString &lastErrorLine) {
            return std::make_exception_ptr(IntroductionError::timeout(lastErrorLine));
        };
        result = co_await runWithTimeout(m_deps.launcher, run);
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleanup runs before any rethrow, which is why the catch only stores the exception: co_await
    // cannot appear inside a catch handler.
    command.removeTemporaryFiles();
    release();
    co_await m_deps.sandbox->removeEphemeralDirectory(folder);
    if (failure)
        std::rethrow_exception(failure);

    // Stopped before it finished: whatever it printed (gemini prints nothing and exits 0) is
    // not an introduction.
    if (result.stopped)
        throw IntroductionError::stopped();
    // An output cut in the middle is read only from the result the tool printed last.
    const std::optional<QString> readable = adapter.readableOutput(result);
    // A cut output with no final result becomes cliFailed carrying the size message, with no agent
    // name.
    if (!readable)
        throw IntroductionError::cliFailed(
            AgentRunnerError::outputTooLarge({}, result.stdoutBytes).description());
    const QString &out = *readable;
    const ToolOutput::Report report = ToolOutput::read(adapter, out);
    if (result.exitCode != 0 || report.reportedFailure) {
        // The detail is chosen in order: the reported failure, the first 200 graphemes of an error
        // object, the first 200 graphemes of stderr, then the bare exit code.
        QString detail = report.reportedFailure ? report.failureDetail : QString();
        if (detail.isEmpty())
            detail = Text::graphemePrefix(ToolOutput::errorObjectDetail(result.standardError, out), 200);
        if (detail.isEmpty())
            detail = Text::trimmed(Text::graphemePrefix(result.standardError, 200));
        if (detail.isEmpty())
            detail = QStringLiteral("exit code ") + QString::number(result.exitCode);
        throw IntroductionError::cliFailed(detail);
    }
    // Codex events without an agent message yield no text, so they end as emptyResponse like any
    // blank reply.
    const QString text = report.codexWithoutReply ? QString() : adapter.parseOutput(out);
    if (Text::trimmed(text).isEmpty())
        throw IntroductionError::emptyResponse();
    co_return text;
}
