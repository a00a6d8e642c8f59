#pragma once

#include <QString>

// One entry of "input" of the account responses request.
struct OpenAIResponsesInputMessage
{
    QString role;
    QString content;

    bool operator==(const OpenAIResponsesInputMessage &) const = default;
};
