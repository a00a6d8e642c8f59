#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// What an agent is doing at the moment; kept in memory only.
enum class AgentStatus { idle, thinking, speaking, reacting };

namespace AgentStatuses {

constexpr std::array<AgentStatus, 4> allCases()
{
    return {AgentStatus::idle, AgentStatus::thinking, AgentStatus::speaking, AgentStatus::reacting};
}

inline QString rawValue(AgentStatus status)
{
    switch (status) {
    case AgentStatus::idle:
        return QStringLiteral("idle");
    case AgentStatus::thinking:
        return QStringLiteral("thinking");
    case AgentStatus::speaking:
        return QStringLiteral("speaking");
    case AgentStatus::reacting:
        return QStringLiteral("reacting");
    }
    return QStringLiteral("idle");
}

// Nothing for any text other than the four raw values.
inline std::optional<AgentStatus> fromRawValue(QStringView text)
{
    for (const AgentStatus status : allCases()) {
        if (text == rawValue(status))
            return status;
    }
    return std::nullopt;
}

} // namespace AgentStatuses
