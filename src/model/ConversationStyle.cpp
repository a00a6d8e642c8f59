/*
 * Maps each conversation style to its stored text and its translated label; fromRawValue turns
 * stored text back into a style by comparing it with the text of every case in allCases.
 */
#include "model/ConversationStyle.h"

#include <QCoreApplication>

std::optional<ConversationStyle> ConversationStyle::fromRawValue(const QString &raw)
{
    // Linear scan over the four cases, so "Deep" or " deep" finds nothing and only the exact
    // lower-case texts match.
    for (const ConversationStyle style : allCases()) {
        if (style.rawValue() == raw)
            return style;
    }
    return std::nullopt;
}

const QList<ConversationStyle> &ConversationStyle::allCases()
{
    static const QList<ConversationStyle> cases = {Deep, Normal, Casual, Converging};
    return cases;
}

QString ConversationStyle::rawValue() const
{
    switch (m_value) {
    case Deep:
        return QStringLiteral("deep");
    case Normal:
        return QStringLiteral("normal");
    case Casual:
        return QStringLiteral("casual");
    case Converging:
        return QStringLiteral("converging");
    }
    // Reached only when m_value holds a number outside the enumerators; the empty text it gives
    // never matches any case in fromRawValue.
    return {};
}

QString ConversationStyle::displayName() const
{
    switch (m_value) {
    case Deep:
        // Looked up under the "ConversationStyle" context; with no matching translation, Qt
        // returns the source text itself.
        return QCoreApplication::translate("ConversationStyle", "じっくり議論");
    case Normal:
        return QCoreApplication::translate("ConversationStyle", "普通");
    case Casual:
        return QCoreApplication::translate("ConversationStyle", "カジュアルトーク");
    case Converging:
        return QCoreApplication::translate("ConversationStyle", "収束");
    }
    return {};
}
