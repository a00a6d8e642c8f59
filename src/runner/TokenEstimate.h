#pragma once

#include <QString>

// A rough token count for budgeting and metadata: a character (grapheme cluster) counts a
// quarter token, each non-ASCII scalar in it half a token instead; truncated, and at least 1
// for a non-empty text. Pure; safe from any thread.
int estimateTokens(const QString &text);
