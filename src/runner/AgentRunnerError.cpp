/*
 * Failures of one turn, built by named factories that pack their details into two strings and a
 * number; description() turns them into the text the chat shows. What each field means depends on
 * the case: m_first usually holds a name or command, m_second a detail or raw output, m_number a
 * limit in milliseconds or a byte count.
 */
#include "runner/AgentRunnerError.h"

#include <QLocale>

AgentRunnerError::AgentRunnerError(Case errorCase, QString first, QString second, qint64 number)
    : m_case(errorCase)
    , m_first(std::move(first))
    , m_second(std::move(second))
    , m_number(number)
{
}

AgentRunnerError AgentRunnerError::connectorNotFound(const QString &command)
{
    return AgentRunnerError(Case::connectorNotFound, command);
}

// The limit goes in the number and the standard-error line in the first string.
AgentRunnerError AgentRunnerError::timeout(qint64 limitMs, const QString &lastErrorLine)
{
    return AgentRunnerError(Case::timeout, lastErrorLine, {}, limitMs);
}

AgentRunnerError AgentRunnerError::cliFailed(const QString &agentName, const QString &detail)
{
    return AgentRunnerError(Case::cliFailed, agentName, detail);
}

AgentRunnerError AgentRunnerError::parseError(const QString &agentName, const QString &rawOutput)
{
    return AgentRunnerError(Case::parseError, agentName, rawOutput);
}

AgentRunnerError AgentRunnerError::mutexTimeout(const QString &command)
{
    return AgentRunnerError(Case::mutexTimeout, command);
}

AgentRunnerError AgentRunnerError::unsupportedConnector(const QString &name)
{
    return AgentRunnerError(Case::unsupportedConnector, name);
}

AgentRunnerError AgentRunnerError::noOutput()
{
    return AgentRunnerError(Case::noOutput);
}

AgentRunnerError AgentRunnerError::stopped()
{
    return AgentRunnerError(Case::stopped);
}

// The byte count goes in the number; an empty name drops the prefix in description().
AgentRunnerError AgentRunnerError::outputTooLarge(const QString &agentName, qint64 bytes)
{
    return AgentRunnerError(Case::outputTooLarge, agentName, {}, bytes);
}

QString AgentRunnerError::description() const
{
    switch (m_case) {
    case Case::connectorNotFound:
        return QStringLiteral("Connector not found: ") + m_first;
    case Case::timeout:
        // timeout(60000, "retrying") gives "CLI process timed out after 60000ms: retrying"; an
        // empty line leaves out the colon too.
        return QStringLiteral("CLI process timed out after ") + QString::number(m_number) + QStringLiteral("ms")
            + (m_first.isEmpty() ? QString() : QStringLiteral(": ") + m_first);
    case Case::cliFailed:
        return m_first + QStringLiteral(": ") + m_second;
    case Case::parseError:
        return m_first
            + QStringLiteral(": レスポンスの解析に失敗しました（プロセスモニターで生データを確認できます）\n")
            + m_second;
    case Case::mutexTimeout:
        return QStringLiteral("Connector mutex timeout for ") + m_first;
    case Case::unsupportedConnector:
        return QStringLiteral("Connector ") + m_first + QStringLiteral(" is not available on this system");
    case Case::noOutput:
        return QStringLiteral("No output from CLI process");
    case Case::stopped:
        return QStringLiteral("CLI process was stopped");
    case Case::outputTooLarge:
        // Decimal units, whole numbers: "212 MB".
        return (m_first.isEmpty() ? QString() : m_first + QStringLiteral(": "))
            + QStringLiteral("出力が大きすぎます（%1）。応答を読み取れませんでした。")
                  .arg(QLocale::c().formattedDataSize(m_number, 0, QLocale::DataSizeSIFormat));
    }
    // Reached only for a value outside the enum; the text is then empty.
    return {};
}
