#pragma once

#include "model/Traits.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The seven optional traits of one agent. The default value has nothing set.
struct TraitSelection
{
    std::optional<ToneTrait> tone;
    std::optional<RoleTrait> role;
    std::optional<ThinkingTrait> thinking;
    std::optional<EnergyTrait> energy;
    std::optional<ValuesTrait> values;
    std::optional<KnowledgeTrait> knowledge;
    std::optional<ExpressionTrait> expression;

    bool operator==(const TraitSelection &) const = default;

    bool isEmpty() const { return setTraits().isEmpty(); }

    // (JSON key, raw value) of each set trait, in field order.
    QList<std::pair<QString, QString>> setTraits() const;

    // Only set traits are written, never as null; nothing set gives {}.
    QJsonObject toJson() const;
    QString toJsonText() const;

    // Accepts any subset of the seven keys (missing or null means unset) and ignores other
    // keys; fails as a whole when a key holds anything but one of its trait's raw values.
    static std::optional<TraitSelection> fromJson(const QJsonObject &object);
    // Fails also when the text is not a JSON object.
    static std::optional<TraitSelection> fromJsonText(const QString &text);

    // The raw values of the set traits joined with ", ", or "(not set)"; used in routing and
    // context prompts.
    QString summary() const;
};
