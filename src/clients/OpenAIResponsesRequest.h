#pragma once

#include "clients/OpenAIResponsesInputMessage.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The body of the account responses request. "stream" is always true and "store" always
// false; "instructions", "temperature" and "tools" are written only when set. No token limit
// reaches this endpoint.
struct OpenAIResponsesRequest
{
    QString model;
    QList<OpenAIResponsesInputMessage> input;
    std::optional<QString> instructions;
    std::optional<double> temperature;
    bool webSearch = false; // one tool, {"type": "web_search"}

    // Throws JsonCodingError for a temperature that is not a finite number.
    QByteArray toJson() const;
};
