/*
 * Backs the avatar value with one static table of twelve presets, each giving an id, a
 * translatable label and a background colour. presets() and presetColors() each build a cached
 * view of that table on their first call. backgroundColorHex() reads the colour view. toJson() and
 * fromJson() map an avatar to and from a nested object whose single case key holds the value under
 * "_0".
 */
#include "model/AgentAvatar.h"

#include "common/Json.h"

#include <QCoreApplication>

#include <array>

namespace {

struct PresetEntry
{
    const char *id;
    const char *label;
    const char *color;
};

// Row order is the picker order. The id strings are what a stored preset avatar holds and what
// presetColors() keys on, so an avatar stored with a renamed id would get the fallback colour.
// QT_TRANSLATE_NOOP only marks the labels; presets() translates them.
constexpr std::array<PresetEntry, 12> kPresets {{
    {"robot", QT_TRANSLATE_NOOP("AgentAvatar", "ロボット"), "#6366f1"},
    {"cat", QT_TRANSLATE_NOOP("AgentAvatar", "ネコ"), "#f59e0b"},
    {"dog", QT_TRANSLATE_NOOP("AgentAvatar", "イヌ"), "#8b5cf6"},
    {"fox", QT_TRANSLATE_NOOP("AgentAvatar", "キツネ"), "#f97316"},
    {"owl", QT_TRANSLATE_NOOP("AgentAvatar", "フクロウ"), "#14b8a6"},
    {"bear", QT_TRANSLATE_NOOP("AgentAvatar", "クマ"), "#92400e"},
    {"penguin", QT_TRANSLATE_NOOP("AgentAvatar", "ペンギン"), "#1e293b"},
    {"bunny", QT_TRANSLATE_NOOP("AgentAvatar", "ウサギ"), "#ec4899"},
    {"dragon", QT_TRANSLATE_NOOP("AgentAvatar", "ドラゴン"), "#10b981"},
    {"alien", QT_TRANSLATE_NOOP("AgentAvatar", "エイリアン"), "#84cc16"},
    {"ghost", QT_TRANSLATE_NOOP("AgentAvatar", "ゴースト"), "#94a3b8"},
    {"octopus", QT_TRANSLATE_NOOP("AgentAvatar", "タコ"), "#e11d48"},
}};

const QString kSourceKey = QStringLiteral("source");
const QString kPresetKey = QStringLiteral("preset");
const QString kCustomKey = QStringLiteral("custom");
const QString kValueKey = QStringLiteral("_0");

} // namespace

QString AgentAvatar::backgroundColorHex() const
{
    if (isCustom())
        return QString::fromLatin1(kCustomColor);
    // An id missing from the table, e.g. "unicorn", gets kFallbackColor.
    return presetColors().value(m_source.value, QString::fromLatin1(kFallbackColor));
}

QJsonObject AgentAvatar::toJson() const
{
    const QJsonObject value {{kValueKey, m_source.value}};
    // The case key follows the kind, e.g. custom "me.png" gives
    // {"source":{"custom":{"_0":"me.png"}}}.
    const QJsonObject source {{isPreset() ? kPresetKey : kCustomKey, value}};
    return QJsonObject {{kSourceKey, source}};
}

QString AgentAvatar::toJsonText() const
{
    return Json::compact(toJson());
}

std::optional<AgentAvatar> AgentAvatar::fromJson(const QJsonObject &object)
{
    const QJsonValue sourceValue = object.value(kSourceKey);
    if (!sourceValue.isObject())
        return std::nullopt;
    const QJsonObject source = sourceValue.toObject();
    const bool hasPreset = source.contains(kPresetKey);
    const bool hasCustom = source.contains(kCustomKey);
    // Exactly one case key counts; any other key is ignored.
    if (hasPreset == hasCustom)
        return std::nullopt;
    const QJsonValue inner = source.value(hasPreset ? kPresetKey : kCustomKey);
    if (!inner.isObject())
        return std::nullopt;
    const auto text = Json::string(inner.toObject(), QLatin1String("_0"));
    if (!text)
        return std::nullopt;
    // The value is kept as it stands, so an unknown preset id still yields an avatar, which then
    // draws with the fallback colour.
    return AgentAvatar(Source {hasPreset ? Source::Kind::preset : Source::Kind::custom, *text});
}

std::optional<AgentAvatar> AgentAvatar::fromJsonText(const QString &text)
{
    const auto object = Json::parseObject(text);
    // Text that does not parse to an object yields nothing, the same as a malformed structure.
    return object ? fromJson(*object) : std::nullopt;
}

const QList<AgentAvatar::Preset> &AgentAvatar::presets()
{
    // Labels are resolved once; a later language change shows after a restart.
    static const QList<Preset> list = [] {
        QList<Preset> out;
        for (const PresetEntry &entry : kPresets)
            out.append(
                {QString::fromLatin1(entry.id), QCoreApplication::translate("AgentAvatar", entry.label)});
        return out;
    }();
    return list;
}

const QHash<QString, QString> &AgentAvatar::presetColors()
{
    static const QHash<QString, QString> colors = [] {
        QHash<QString, QString> out;
        for (const PresetEntry &entry : kPresets)
            out.insert(QString::fromLatin1(entry.id), QString::fromLatin1(entry.color));
        return out;
    }();
    return colors;
}
