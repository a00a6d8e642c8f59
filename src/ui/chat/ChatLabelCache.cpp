/*
 * Keeps one process-wide hash of laid-out labels, keyed by text, font properties and colour. label
 * either finds the layout or lays it out and stores it, then returns the shared layout.
 */
#include "ui/chat/ChatLabelCache.h"

#include <QHash>

namespace {

// What makes two labels look the same.
struct LabelKey
{
    QString text;
    QString family;
    int pixelSize = 0;
    int weight = 0;
    bool italic = false;
    // Full RGBA, so the same colour at another opacity is a separate label.
    QRgb color = 0;
    bool operator==(const LabelKey &) const = default;
};

size_t qHash(const LabelKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.family, key.pixelSize, key.weight, key.italic, key.color);
}

QHash<LabelKey, std::shared_ptr<ChatTextLayout>> &labels()
{
    static QHash<LabelKey, std::shared_ptr<ChatTextLayout>> cache;
    return cache;
}

} // namespace

std::shared_ptr<ChatTextLayout> ChatLabelCache::label(const QString &text, const QFont &font, const QColor &color)
{
    const LabelKey key {text, font.family(), font.pixelSize(), font.weight(), font.italic(), color.rgba()};
    auto &cache = labels();
    auto found = cache.constFind(key);
    if (found == cache.constEnd()) {
        if (cache.size() >= kLimit)
            cache.clear();
        auto label = std::make_shared<ChatTextLayout>(InlineText {text, {}}, font, color, ChatTextLayout::Colors {}, false);
        label->layout(0);
        found = cache.insert(key, std::move(label));
    }
    return *found;
}
