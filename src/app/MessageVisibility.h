#pragma once

#include "model/Message.h"

#include <QString>

// The rule that keeps machinery out of the chat: facilitator-internal and reaction messages,
// raw JSON answers of the routing and reaction prompts, self-introductions and the placeholder
// of a memories-only turn. Every path that shows messages, and the search, applies it.
namespace MessageVisibility {

bool isHidden(const Message &message);

// A braced text (bare or in a fenced block) holding both quoted keys of a reaction answer
// ("reaction", "want_to_speak") or of a routing decision ("action", "assignees"). Plain
// substring tests, no JSON parsing.
bool isControlPayload(const QString &text);

} // namespace MessageVisibility
