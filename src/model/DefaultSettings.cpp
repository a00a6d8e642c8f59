/*
 * Holds the built-in setting defaults as one ordered list of key/value texts, and builds a hash
 * over that list once for look-ups by key. pairs() fixes the order, all() derives the hash from
 * it, and value() reads the hash.
 */
#include "model/DefaultSettings.h"

namespace DefaultSettings {

// The list is built on the first call and returned by reference for the whole run. Values that are
// not plain text are written as text, such as "true", "180000" or the JSON array text "[]", and
// callers parse them.
const QList<std::pair<QString, QString>> &pairs()
{
    static const QList<std::pair<QString, QString>> list = {
        {QStringLiteral("context.maxMessages"), QStringLiteral("30")},
        {QStringLiteral("context.summaryThreshold"), QStringLiteral("20")},
        {QStringLiteral("context.maxTokenEstimate"), QStringLiteral("8000")},
        {QStringLiteral("context.includeReactions"), QStringLiteral("true")},
        {QStringLiteral("context.includeAutonomous"), QStringLiteral("true")},
        {QStringLiteral("cli.timeoutMs"), QStringLiteral("180000")},
        {QStringLiteral("cli.additionalDirectories"), QStringLiteral("[]")},
        {QStringLiteral("cli.maxConcurrent"), QStringLiteral("3")},
        {QStringLiteral("ui.theme"), QStringLiteral("dark")},
        {QStringLiteral("ui.language"), QStringLiteral("system")},
        {QStringLiteral("ai.responseLanguage"), QStringLiteral("system")},
        {QStringLiteral("facilitator.autoSummarize"), QStringLiteral("true")},
        {QStringLiteral("facilitator.showRouting"), QStringLiteral("false")},
        {QStringLiteral("facilitator.maxRetries"), QStringLiteral("2")},
        {QStringLiteral("facilitator.gateAutonomous"), QStringLiteral("false")},
        {QStringLiteral("autonomous.enabled"), QStringLiteral("true")},
        {QStringLiteral("autonomous.maxRecursionDepth"), QStringLiteral("1")},
        {QStringLiteral("autonomous.maxSpeakersPerRound"), QStringLiteral("2")},
        {QStringLiteral("autonomous.cooldownMs"), QStringLiteral("5000")},
        {QStringLiteral("autonomous.maxPerUserMessage"), QStringLiteral("4")},
        {QStringLiteral("reactions.enabled"), QStringLiteral("true")},
        {QStringLiteral("reactions.fromUser"), QStringLiteral("true")},
        {QStringLiteral("memory.enabled"), QStringLiteral("true")},
        {QStringLiteral("memory.extractAfterResponse"), QStringLiteral("true")},
        {QStringLiteral("debug.processMonitor"), QStringLiteral("false")},
        {QStringLiteral("message.maxCharacters"), QStringLiteral("2500")},
        {QStringLiteral("pacing.enabled"), QStringLiteral("true")},
        {QStringLiteral("analytics.optedOut"), QStringLiteral("false")},
    };
    return list;
}

const QHash<QString, QString> &all()
{
    // The lambda runs once, on the first call. It copies every pair into the hash; if two pairs
    // ever shared a key, insert would keep the later one. The hash therefore holds the same
    // content as pairs() but not its order.
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        for (const auto &[key, value] : pairs())
            m.insert(key, value);
        return m;
    }();
    return map;
}

// Both calls to all() return the same static hash, so the iterator from constFind can be compared
// with its cend. An unknown or empty key yields nothing. A found value is returned as a QString
// copy.
std::optional<QString> value(const QString &key)
{
    const auto it = all().constFind(key);
    if (it == all().cend())
        return std::nullopt;
    return *it;
}

} // namespace DefaultSettings
