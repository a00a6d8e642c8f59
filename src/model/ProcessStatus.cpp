/*
 * Converts ProcessStatus to and from its stored text through one shared table, so both directions
 * stay inverse while each status and each text appears once.
 */
#include "model/ProcessStatus.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<ProcessStatus, QLatin1String>, 4> kStatuses {{
    {ProcessStatus::running, QLatin1String("running")},
    {ProcessStatus::completed, QLatin1String("completed")},
    {ProcessStatus::failed, QLatin1String("failed")},
    {ProcessStatus::cancelled, QLatin1String("cancelled")},
}};

} // namespace

QString rawValue(ProcessStatus status)
{
    // A linear scan over the four entries; a number outside the enumerators finds no entry and
    // gives an empty string.
    for (const auto &[s, raw] : kStatuses) {
        if (s == status)
            return QString(raw);
    }
    return {};
}

std::optional<ProcessStatus> processStatusFromRawValue(const QString &text)
{
    for (const auto &[s, raw] : kStatuses) {
        if (text == raw)
            return s;
    }
    return std::nullopt;
}
