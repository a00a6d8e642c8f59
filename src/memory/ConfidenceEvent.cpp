/*
 * Names each confidence event by its case, for log lines.
 */
#include "memory/ConfidenceEvent.h"

QString ConfidenceEvent::description() const
{
    switch (m_value) {
    case Reobserved:
        return QStringLiteral("reobserved");
    case AcceptedUse:
        return QStringLiteral("acceptedUse");
    case Contradicted:
        return QStringLiteral("contradicted");
    }
    // Reached only for a value outside the three cases; gives an empty string.
    return {};
}
