/*
 * Estimates tokens from grapheme and non-ASCII scalar counts. For example, "héllo" with a
 * precomposed é has 5 clusters and 1 non-ASCII scalar: 0.5 + 0.25 × 4 = 1.5, which truncates to 1.
 */
#include "runner/TokenEstimate.h"

#include "common/Text.h"

#include <QList>
#include <QStringView>

int estimateTokens(const QString &text)
{
    const qsizetype characters = Text::graphemeCount(text);
    if (characters == 0)
        return 0;
    qsizetype nonAscii = 0;
    for (const uint scalar : QStringView(text).toUcs4()) {
        if (scalar >= 128)
            ++nonAscii;
    }
    // Multi-scalar clusters can make (characters - nonAscii) negative; that is intended.
    const double estimate
        = 0.5 * static_cast<double>(nonAscii) + 0.25 * static_cast<double>(characters - nonAscii);
    const int tokens = static_cast<int>(estimate);
    // Texts too short to reach one token, such as "ab" at 0.5, still count as 1.
    return tokens < 1 ? 1 : tokens;
}
