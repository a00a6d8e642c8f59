#pragma once

#include "model/Connector.h"

#include <optional>

// Where the probe of one connector stands. A row that was found carries the connector it found;
// the other cases carry nothing.
class DetectionStatus
{
public:
    // In this order.
    enum class Kind { found, pending, detecting, notFound };

    DetectionStatus() = default;

    static DetectionStatus found(Connector connector) { return DetectionStatus(std::move(connector)); }
    static DetectionStatus pending() { return DetectionStatus(Kind::pending); }
    static DetectionStatus detecting() { return DetectionStatus(Kind::detecting); }
    static DetectionStatus notFound() { return DetectionStatus(Kind::notFound); }

    Kind kind() const { return m_kind; }
    bool isFound() const { return m_kind == Kind::found; }
    // The found connector; nothing for the other cases.
    const std::optional<Connector> &connector() const { return m_connector; }

    friend bool operator==(const DetectionStatus &, const DetectionStatus &) = default;

private:
    explicit DetectionStatus(Kind kind)
        : m_kind(kind)
    {
    }
    explicit DetectionStatus(Connector connector)
        : m_kind(Kind::found)
        , m_connector(std::move(connector))
    {
    }

    Kind m_kind = Kind::pending;
    std::optional<Connector> m_connector;
};
