/*
 * Defines the five settings presets of the session wizard, plus helpers that compare a session's
 * overrides with them and format values for display. all() builds the list once, translating
 * labels and descriptions with the locale current at that first call; shortLabels is likewise
 * translated once. presetOverrideKeys collects every key any preset sets. presetRelevantOverrides
 * filters an override map down to those keys, and matchingPresetId compares the filtered map with
 * each preset's map in list order.
 */
#include "model/SessionSettingsPresets.h"

#include "common/Text.h"

#include <QCoreApplication>

namespace SessionSettingsPresets {

namespace {

// Fixes the translation context. It must match the QT_TRANSLATE_NOOP context used with each text,
// or the untranslated source text comes back.
QString tr(const char *text)
{
    return QCoreApplication::translate("SessionSettingsPresets", text);
}

// Setting keys shared by the preset maps, the short labels and formatSettingValue, so one spelling
// serves all three.
const QString kMaxCharacters = QStringLiteral("message.maxCharacters");
const QString kMaxSpeakers = QStringLiteral("autonomous.maxSpeakersPerRound");
const QString kMaxRecursion = QStringLiteral("autonomous.maxRecursionDepth");
const QString kMaxPerUserMessage = QStringLiteral("autonomous.maxPerUserMessage");
const QString kCooldown = QStringLiteral("autonomous.cooldownMs");
const QString kContextMessages = QStringLiteral("context.maxMessages");
const QString kContextTokens = QStringLiteral("context.maxTokenEstimate");
const QString kTimeout = QStringLiteral("cli.timeoutMs");

// Aggregate initialisation follows the member order of SessionSettingsPreset: id, label, icon,
// description, overrides.
SessionSettingsPreset preset(const char *id, const char *label, const char *icon, const char *description,
    QHash<QString, QString> overrides)
{
    return {
        QString::fromLatin1(id), tr(label), QString::fromLatin1(icon), tr(description), std::move(overrides)};
}

} // namespace

const QList<SessionSettingsPreset> &all()
{
    // "standard" sets no key and "lively" sets only five, while quiet, deep and heated set all
    // eight. The union of preset keys is therefore exactly the eight constants above.
    static const QList<SessionSettingsPreset> list = {
        preset("quiet", QT_TRANSLATE_NOOP("SessionSettingsPresets", "ひかえめ"), "moon.zzz",
            QT_TRANSLATE_NOOP("SessionSettingsPresets", "最小限の発言、静かなセッション"),
            {{kMaxCharacters, QStringLiteral("1000")}, {kMaxSpeakers, QStringLiteral("1")},
                {kMaxRecursion, QStringLiteral("1")}, {kMaxPerUserMessage, QStringLiteral("2")},
                {kCooldown, QStringLiteral("5000")}, {kContextMessages, QStringLiteral("15")},
                {kContextTokens, QStringLiteral("4000")}, {kTimeout, QStringLiteral("120000")}}),
        preset("standard", QT_TRANSLATE_NOOP("SessionSettingsPresets", "スタンダード"), "circle",
            QT_TRANSLATE_NOOP("SessionSettingsPresets", "バランスの取れた標準設定"), {}),
        preset("deep", QT_TRANSLATE_NOOP("SessionSettingsPresets", "じっくり"), "tortoise",
            QT_TRANSLATE_NOOP("SessionSettingsPresets", "長文OK、深い議論向け"),
            {{kMaxCharacters, QStringLiteral("5000")}, {kMaxSpeakers, QStringLiteral("3")},
                {kMaxRecursion, QStringLiteral("3")}, {kMaxPerUserMessage, QStringLiteral("8")},
                {kCooldown, QStringLiteral("3000")}, {kContextMessages, QStringLiteral("50")},
                {kContextTokens, QStringLiteral("16000")}, {kTimeout, QStringLiteral("300000")}}),
        preset("lively", QT_TRANSLATE_NOOP("SessionSettingsPresets", "にぎやか"), "party.popper",
            QT_TRANSLATE_NOOP("SessionSettingsPresets", "自律発言多め、どんどん連鎖する活発な会話"),
            {{kMaxCharacters, QStringLiteral("2000")}, {kMaxSpeakers, QStringLiteral("5")},
                {kMaxRecursion, QStringLiteral("4")}, {kMaxPerUserMessage, QStringLiteral("12")},
                {kCooldown, QStringLiteral("1500")}}),
        preset("heated", QT_TRANSLATE_NOOP("SessionSettingsPresets", "白熱"), "flame",
            QT_TRANSLATE_NOOP("SessionSettingsPresets", "エージェント同士が自律的に議論"),
            {{kMaxCharacters, QStringLiteral("3000")}, {kMaxSpeakers, QStringLiteral("5")},
                {kMaxRecursion, QStringLiteral("5")}, {kMaxPerUserMessage, QStringLiteral("20")},
                {kCooldown, QStringLiteral("1500")}, {kContextMessages, QStringLiteral("50")},
                {kContextTokens, QStringLiteral("16000")}, {kTimeout, QStringLiteral("300000")}}),
    };
    return list;
}

std::optional<SessionSettingsPreset> find(const QString &id)
{
    // The first preset with an exactly equal id wins.
    for (const SessionSettingsPreset &preset : all()) {
        if (preset.id == id)
            return preset;
    }
    return std::nullopt;
}

const QHash<QString, QString> &shortLabels()
{
    // Translated once on first use, like the preset labels.
    static const QHash<QString, QString> labels = {
        {kMaxCharacters, tr(QT_TRANSLATE_NOOP("SessionSettingsPresets", "最大文字数"))},
        {kMaxSpeakers, tr(QT_TRANSLATE_NOOP("SessionSettingsPresets", "発言者数/ラウンド"))},
        {kMaxRecursion, tr(QT_TRANSLATE_NOOP("SessionSettingsPresets", "連鎖深度"))},
        {kMaxPerUserMessage, tr(QT_TRANSLATE_NOOP("SessionSettingsPresets", "発言上限/メッセージ"))},
        {kCooldown, tr(QT_TRANSLATE_NOOP("SessionSettingsPresets", "クールダウン"))},
        {kContextMessages, tr(QT_TRANSLATE_NOOP("SessionSettingsPresets", "コンテキスト"))},
        {kContextTokens, tr(QT_TRANSLATE_NOOP("SessionSettingsPresets", "トークン上限"))},
        {kTimeout, tr(QT_TRANSLATE_NOOP("SessionSettingsPresets", "タイムアウト"))},
    };
    return labels;
}

const QSet<QString> &presetOverrideKeys()
{
    // Built once from all(); with the presets above it holds the eight keys.
    static const QSet<QString> keys = [] {
        QSet<QString> set;
        for (const SessionSettingsPreset &preset : all()) {
            for (auto it = preset.overrides.cbegin(); it != preset.overrides.cend(); ++it)
                set.insert(it.key());
        }
        return set;
    }();
    return keys;
}

// Drops keys that no preset sets, so unrelated settings in a session do not stop a preset from
// matching.
QHash<QString, QString> presetRelevantOverrides(const QHash<QString, QString> &overrides)
{
    QHash<QString, QString> relevant;
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it) {
        if (presetOverrideKeys().contains(it.key()))
            relevant.insert(it.key(), it.value());
    }
    return relevant;
}

std::optional<QString> matchingPresetId(const QHash<QString, QString> &overrides)
{
    // An empty map, or one holding only unrelated keys, filters down to empty and so matches
    // "standard", whose map is empty.
    const QHash<QString, QString> relevant = presetRelevantOverrides(overrides);
    // Values are compared as text, so "1500" matches lively's cooldown but "1500.0" does not. A
    // map that also sets a key lively lacks, such as context.maxMessages, cannot match lively.
    for (const SessionSettingsPreset &preset : all()) {
        if (preset.overrides == relevant)
            return preset.id;
    }
    return std::nullopt;
}

// Turns a stored decimal text into a short display form for its key. Recursion depth, context
// messages and token limit fall through unchanged.
QString formatSettingValue(const QString &key, const QString &value)
{
    // "%1 chars" is itself a translation key in the same context, so a translator may reword it;
    // the value is inserted as given.
    if (key == kMaxCharacters)
        return QCoreApplication::translate("SessionSettingsPresets", "%1 chars").arg(value);
    if (key == kMaxSpeakers)
        return value;
    if (key == kMaxPerUserMessage)
        return QCoreApplication::translate("SessionSettingsPresets", "%1x").arg(value);
    if (key == kCooldown) {
        // When Text::parseInt yields nothing, the raw text is shown instead of a seconds figure.
        const auto ms = Text::parseInt(value);
        if (!ms)
            return value;
        // Milliseconds become seconds with one decimal: "1500" gives 1.5 and so "1.5s", and "5000"
        // gives "5.0s".
        return QCoreApplication::translate("SessionSettingsPresets", "%1s")
            .arg(QString::asprintf("%.1f", double(*ms) / 1000.0));
    }
    // For example "120000" gives "2 min" and "90000" gives "1 min".
    if (key == kTimeout) {
        const auto ms = Text::parseInt(value);
        if (!ms)
            return value;
        // Integer division truncates toward zero, as the summary wants whole minutes.
        return QCoreApplication::translate("SessionSettingsPresets", "%1 min").arg(*ms / 60000);
    }
    return value;
}

} // namespace SessionSettingsPresets
