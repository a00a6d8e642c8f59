#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// An agent's avatar: one of the bundled preset pictures or a custom image file in the
// application's avatars folder. A plain value; the default is the preset "robot".
class AgentAvatar
{
public:
    struct Source
    {
        enum class Kind { preset, custom };
        Kind kind = Kind::preset;
        // The preset id, or the custom image's file name (no folder). Never validated.
        QString value;

        bool operator==(const Source &) const = default;
    };

    struct Preset
    {
        QString name; // the preset id
        QString label; // display name, translated at first use
    };

    static constexpr char kDefaultPresetId[] = "robot";
    static constexpr char kFallbackColor[] = "#6366f1";
    static constexpr char kCustomColor[] = "#6b7280";

    AgentAvatar()
        : AgentAvatar(preset(QString::fromLatin1(kDefaultPresetId)))
    {
    }
    explicit AgentAvatar(Source source)
        : m_source(std::move(source))
    {
    }
    static AgentAvatar preset(const QString &id) { return AgentAvatar(Source {Source::Kind::preset, id}); }
    static AgentAvatar custom(const QString &fileName)
    {
        return AgentAvatar(Source {Source::Kind::custom, fileName});
    }

    const Source &source() const { return m_source; }
    bool isPreset() const { return m_source.kind == Source::Kind::preset; }
    bool isCustom() const { return m_source.kind == Source::Kind::custom; }

    bool operator==(const AgentAvatar &) const = default;

    // "#rrggbb": the preset's table colour ("#6366f1" for an unknown id); "#6b7280" for a
    // custom image.
    QString backgroundColorHex() const;

    // {"source":{"preset":{"_0":"robot"}}}, or "custom" in place of "preset".
    QJsonObject toJson() const;
    QString toJsonText() const;

    // Strict: "source" must hold exactly one of "preset"/"custom" (other keys are ignored),
    // and that an object whose "_0" is a text. Nothing otherwise, also for non-JSON text.
    static std::optional<AgentAvatar> fromJson(const QJsonObject &object);
    static std::optional<AgentAvatar> fromJsonText(const QString &text);

    // The twelve presets in picker order, first "robot".
    static const QList<Preset> &presets();
    // Preset id -> background colour.
    static const QHash<QString, QString> &presetColors();

private:
    Source m_source;
};
