/*
 * Serialises RoutingDecision to a JSON object and parses it back with strict type checks; readList
 * applies one rule to all three agent-id lists. A decision whose `failure` is unset survives
 * toJson followed by fromJson unchanged, because `failure` is never written or read.
 */
#include "model/RoutingDecision.h"

#include "common/Json.h"

#include <QJsonArray>

namespace {

// Absent for a missing key or null; false when the value is not an array of strings.
bool readList(const QJsonObject &object, QLatin1String key, std::optional<QStringList> &out)
{
    const QJsonValue value = object.value(key);
    // Returns true without touching `out`, so a missing or null list stays absent instead of
    // becoming an empty list.
    if (value.isUndefined() || value.isNull())
        return true;
    out = Json::stringList(value);
    return out.has_value();
}

} // namespace

QJsonObject RoutingDecision::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("action"), action.rawValue());
    if (assignees)
        object.insert(QLatin1String("assignees"), QJsonArray::fromStringList(*assignees));
    if (reviewers)
        object.insert(QLatin1String("reviewers"), QJsonArray::fromStringList(*reviewers));
    if (chain)
        object.insert(QLatin1String("chain"), QJsonArray::fromStringList(*chain));
    object.insert(QLatin1String("reason"), reason);
    if (messageToAssignees)
        object.insert(QLatin1String("messageToAssignees"), *messageToAssignees);
    return object;
}

std::optional<RoutingDecision> RoutingDecision::fromJson(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();

    const QJsonValue actionValue = object.value(QLatin1String("action"));
    const QJsonValue reasonValue = object.value(QLatin1String("reason"));
    // Both required keys are checked before any list is read. For example
    // {"action":"Assign","reason":"x"} gives nothing, because the raw-value match is
    // case-sensitive.
    if (!actionValue.isString() || !reasonValue.isString())
        return std::nullopt;
    const auto action = RoutingAction::fromRawValue(actionValue.toString());
    if (!action)
        return std::nullopt;

    RoutingDecision decision;
    decision.action = *action;
    decision.reason = reasonValue.toString();
    if (!readList(object, QLatin1String("assignees"), decision.assignees)
        || !readList(object, QLatin1String("reviewers"), decision.reviewers)
        || !readList(object, QLatin1String("chain"), decision.chain))
        return std::nullopt;

    // A string sets the message and a missing or null key leaves it absent. Any other type, such
    // as a number, rejects the whole decision.
    const QJsonValue message = object.value(QLatin1String("messageToAssignees"));
    if (message.isString())
        decision.messageToAssignees = message.toString();
    else if (!message.isUndefined() && !message.isNull())
        return std::nullopt;
    return decision;
}
