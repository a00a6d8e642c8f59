#pragma once

#include "model/RoutingAction.h"

#include <QJsonObject>
#include <QStringList>

#include <optional>

// Which agents answer a user message and how. The lists hold agent ids, in answer order.
struct RoutingDecision
{
    RoutingAction action = RoutingAction::Discuss;
    std::optional<QStringList> assignees;
    std::optional<QStringList> reviewers;
    std::optional<QStringList> chain;
    QString reason;
    std::optional<QString> messageToAssignees;
    // Set when the decision is a fallback because no route answered: the last attempt's error.
    // Never part of the JSON form.
    std::optional<QString> failure;

    // "action" and "reason" always; the optional fields only when set (an empty list is an
    // empty array, an absent one no key). `failure` is left out.
    QJsonObject toJson() const;

    // Strict: "action" must be one of the raw values and "reason" a string; the optional keys
    // may be missing or null, and otherwise must have their type. Unknown keys are ignored.
    static std::optional<RoutingDecision> fromJson(const QJsonValue &json);

    bool operator==(const RoutingDecision &) const = default;
};
