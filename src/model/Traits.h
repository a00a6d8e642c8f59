#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

// The seven trait dimensions of an agent's personality. Each is a closed set of four values,
// stored and exchanged as its raw value text; enumerators are listed in declaration order.
enum class ToneTrait { polite, frank, blunt, intellectual };
enum class RoleTrait { leader, supporter, challenger, observer };
enum class ThinkingTrait { logical, creative, analytical, visionary };
// `humor` is stored as "humorous".
enum class EnergyTrait { cool, hot, humor, gentle };
enum class ValuesTrait { precision, speed, harmony, innovation };
enum class KnowledgeTrait { scientific, literary, philosophical, generalist };
enum class ExpressionTrait { concise, metaphorical, structured, narrative };

// Raw values and Japanese display names (the display name is also the translation key).
template<typename E> struct TraitDescriptor;

#define COLLOQUIN_TRAIT_DESCRIPTOR(Enum, r0, r1, r2, r3, d0, d1, d2, d3)                                     \
    template<> struct TraitDescriptor<Enum>                                                                  \
    {                                                                                                        \
        static constexpr std::array<const char *, 4> kRawValues {r0, r1, r2, r3};                            \
        static constexpr std::array<const char *, 4> kDisplayNames {d0, d1, d2, d3};                         \
    };

COLLOQUIN_TRAIT_DESCRIPTOR(
    ToneTrait, "polite", "frank", "blunt", "intellectual", "丁寧", "フランク", "ストレート", "知的")
COLLOQUIN_TRAIT_DESCRIPTOR(RoleTrait, "leader", "supporter", "challenger", "observer", "リーダー",
    "サポーター", "チャレンジャー", "オブザーバー")
COLLOQUIN_TRAIT_DESCRIPTOR(
    ThinkingTrait, "logical", "creative", "analytical", "visionary", "論理的", "創造的", "分析的", "先見的")
COLLOQUIN_TRAIT_DESCRIPTOR(
    EnergyTrait, "cool", "hot", "humorous", "gentle", "クール", "情熱的", "ユーモア", "穏やか")
COLLOQUIN_TRAIT_DESCRIPTOR(
    ValuesTrait, "precision", "speed", "harmony", "innovation", "正確性", "スピード", "調和", "革新")
COLLOQUIN_TRAIT_DESCRIPTOR(KnowledgeTrait, "scientific", "literary", "philosophical", "generalist", "科学的",
    "文学的", "哲学的", "総合的")
COLLOQUIN_TRAIT_DESCRIPTOR(ExpressionTrait, "concise", "metaphorical", "structured", "narrative", "簡潔",
    "比喩的", "構造的", "物語的")

#undef COLLOQUIN_TRAIT_DESCRIPTOR

template<typename E>
concept TraitEnum = requires
{
    TraitDescriptor<E>::kRawValues;
};

namespace Traits {

// The translation context of every trait display name.
inline constexpr char kDisplayNameContext[] = "TraitDisplayName";

template<TraitEnum E> QString rawValue(E value)
{
    return QString::fromLatin1(TraitDescriptor<E>::kRawValues[static_cast<std::size_t>(value)]);
}

// The value with exactly this raw text (case-sensitive); nothing for any other text.
template<TraitEnum E> std::optional<E> fromRawValue(QStringView text)
{
    for (std::size_t i = 0; i < TraitDescriptor<E>::kRawValues.size(); ++i) {
        if (text == QLatin1String(TraitDescriptor<E>::kRawValues[i]))
            return static_cast<E>(i);
    }
    return std::nullopt;
}

template<TraitEnum E> constexpr std::array<E, 4> allCases()
{
    return {E(0), E(1), E(2), E(3)};
}

// Looked up with the current locale on every call, so a language change shows at once.
template<TraitEnum E> QString displayName(E value)
{
    return QCoreApplication::translate(
        kDisplayNameContext, TraitDescriptor<E>::kDisplayNames[static_cast<std::size_t>(value)]);
}

} // namespace Traits
