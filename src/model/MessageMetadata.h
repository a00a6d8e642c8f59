#pragma once

#include "model/RoutingDecision.h"
#include "model/SpeakUrgency.h"
#include "model/WorkspaceArtifact.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The optional extras of a message, stored as JSON in the `metadata` column. The JSON keys are
// the field names; a field that is absent has no key (never null).
struct MessageMetadata
{
    std::optional<RoutingDecision> routingDecision;
    std::optional<bool> isReview;
    std::optional<QString> reviewTarget;
    std::optional<qint64> executionTimeMs;
    std::optional<qint64> tokenEstimate;
    std::optional<QString> autonomousTrigger;
    std::optional<SpeakUrgency> speakUrgency;
    std::optional<QString> debateId;
    std::optional<QString> debatePosition;
    std::optional<bool> skipReactions; // true: the reaction engine collects no reactions
    std::optional<QList<WorkspaceArtifact>> workspaceFiles;

    QJsonObject toJson() const;
    // Compact JSON text; "{}" when nothing is set.
    QString toJsonText() const;

    // A missing or null key leaves its field absent and unknown keys are ignored; a value of
    // the wrong type fails the whole decoding.
    static std::optional<MessageMetadata> fromJson(const QJsonValue &json);
    static std::optional<MessageMetadata> fromJsonText(const QString &text);

    bool operator==(const MessageMetadata &) const = default;
};
