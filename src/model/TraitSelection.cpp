/*
 * Serializes a TraitSelection to and from JSON and builds its one-line summary. `setTraits` is the
 * single walk over the seven fields, and both `toJson` and `summary` go through it, so key names
 * and field order are written in one place. `fromJson` reads the same seven keys with `readTrait`
 * and rejects the whole object at the first bad one.
 */
#include "model/TraitSelection.h"

#include "common/Json.h"

#include <QStringList>

namespace {

template<TraitEnum E>
void appendIfSet(QList<std::pair<QString, QString>> &out, const char *key, const std::optional<E> &value)
{
    // An unset trait adds nothing, so unset traits never reach the JSON or the summary.
    if (value)
        out.append({QString::fromLatin1(key), Traits::rawValue(*value)});
}

// False when the key holds something other than null or a raw value of E.
template<TraitEnum E> bool readTrait(const QJsonObject &object, const char *key, std::optional<E> &out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // A missing key reads as an undefined QJsonValue and is treated like null: the trait stays
    // unset.
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    // Assigns even when parsing fails, which leaves `out` empty. The caller then discards the
    // whole selection.
    out = Traits::fromRawValue<E>(value.toString());
    return out.has_value();
}

} // namespace

QList<std::pair<QString, QString>> TraitSelection::setTraits() const
{
    QList<std::pair<QString, QString>> out;
    appendIfSet(out, "tone", tone);
    appendIfSet(out, "role", role);
    appendIfSet(out, "thinking", thinking);
    appendIfSet(out, "energy", energy);
    appendIfSet(out, "values", values);
    appendIfSet(out, "knowledge", knowledge);
    appendIfSet(out, "expression", expression);
    return out;
}

QJsonObject TraitSelection::toJson() const
{
    QJsonObject object;
    for (const auto &[key, raw] : setTraits())
        object.insert(key, raw);
    return object;
}

QString TraitSelection::toJsonText() const
{
    return Json::compact(toJson());
}

std::optional<TraitSelection> TraitSelection::fromJson(const QJsonObject &object)
{
    TraitSelection s;
    // `&&` stops at the first failing key and leaves the later fields unread. The partly filled
    // `s` is never returned.
    const bool ok = readTrait(object, "tone", s.tone) && readTrait(object, "role", s.role)
        && readTrait(object, "thinking", s.thinking) && readTrait(object, "energy", s.energy)
        && readTrait(object, "values", s.values) && readTrait(object, "knowledge", s.knowledge)
        && readTrait(object, "expression", s.expression);
    if (!ok)
        return std::nullopt;
    return s;
}

std::optional<TraitSelection> TraitSelection::fromJsonText(const QString &text)
{
    const auto object = Json::parseObject(text);
    // Text that does not parse to a JSON object gives nothing, just as a bad trait value does.
    return object ? fromJson(*object) : std::nullopt;
}

QString TraitSelection::summary() const
{
    QStringList parts;
    for (const auto &trait : setTraits())
        parts.append(trait.second);
    // Uses raw values, not display names. For example, tone frank with energy humor gives "frank,
    // humorous".
    return parts.isEmpty() ? QStringLiteral("(not set)") : parts.join(QStringLiteral(", "));
}
