#pragma once

#include <QString>

// An agent outside the session whose affinity memories fit the topic.
struct RelatedAgent
{
    QString agentId;
    QString agentName;
    QString reason; // the best-matching affinity memory's content; empty when none matches
    double score = 0; // 0 to 1

    bool operator==(const RelatedAgent &) const = default;
};
