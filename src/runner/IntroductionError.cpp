/*
 * Turns each introduction failure case into its user-facing text. Only the CLI, API and timeout
 * cases append the stored detail, and timeout appends it only when the detail is non-empty.
 */
#include "runner/IntroductionError.h"

QString IntroductionError::description() const
{
    switch (m_case) {
    case Case::cliFailed:
        return QStringLiteral("CLI execution failed: ") + m_detail;
    case Case::apiFailed:
        return QStringLiteral("API request failed: ") + m_detail;
    case Case::connectorNotFound:
        return QStringLiteral("Connector not found");
    case Case::timeout:
        return QStringLiteral("Self-introduction generation timed out")
            + (m_detail.isEmpty() ? QString() : QStringLiteral(": ") + m_detail);
    case Case::emptyResponse:
        return QStringLiteral("Empty response received");
    case Case::notAvailable:
        return QStringLiteral("Self-introduction generation is not available");
    case Case::stopped:
        return QStringLiteral("Self-introduction generation was stopped");
    }
    // Reached only for a case value outside those listed in the switch.
    return {};
}
