/*
 * Looks up bundled SVG symbols by name under one resource folder and wraps each in a
 * TintedSvgIconEngine that colours it with no tint, a colour token or a fixed colour. Each entry
 * point first makes sure the resources are registered, then builds the resource path from the
 * name. pixmap keeps a cache of drawn pixmaps keyed by all of its inputs, and parsedDrawing keeps
 * one parsed renderer per path and per thread.
 */
#include "ui/common/Icons.h"

#include "common/Logging.h"
#include "ui/common/TintedSvgIconEngine.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSvgRenderer>

#include <memory>
#include <unordered_map>

COLLOQUIN_LOG(lcIcons, "Icons")

// The resources live in a static library: their registration must be referenced to be linked.
static void registerResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace {

void ensureResources()
{
    // A function-local static is initialised on the first call only, and C++ makes that
    // initialisation thread-safe, so registration runs once per process.
    static const bool registered = [] {
        registerResources();
        return true;
    }();
    Q_UNUSED(registered);
}

const QString kFolder = QStringLiteral(":/colloquin/icons/");

QIcon make(const QString &name, TintedSvgIconEngine::Tint tint)
{
    ensureResources();
    const QString path = kFolder + name + QStringLiteral(".svg");
    // A missing file gives a null QIcon after a warning instead of an engine pointed at nothing.
    if (!QFile::exists(path)) {
        qCWarning(lcIcons).noquote() << QStringLiteral("No symbol named %1").arg(name);
        return {};
    }
    return QIcon(new TintedSvgIconEngine(path, std::move(tint)));
}

} // namespace

namespace Icons {

QIcon icon(const QString &name)
{
    // The empty monostate tint is how the plain overload reaches the engine without a colour of
    // its own.
    return make(name, std::monostate {});
}

QIcon icon(const QString &name, ColorToken token)
{
    return make(name, token);
}

QIcon icon(const QString &name, const QColor &colour)
{
    return make(name, colour);
}

QPixmap pixmap(const QString &name, const QColor &colour, int side, qreal ratio)
{
    static QHash<QString, QPixmap> cache;
    // The key joins every input: "trash" in opaque black, side 16, ratio 2 gives
    // "trash|ff000000|16|2".
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(name).arg(colour.rgba(), 0, 16).arg(side).arg(ratio);
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    // Entries are not evicted one by one: past 256 the whole cache is emptied, and later draws
    // refill it.
    if (cache.size() > 256)
        cache.clear();
    const QPixmap drawn = icon(name, colour).pixmap(QSize(side, side), ratio);
    cache.insert(key, drawn);
    return drawn;
}

bool contains(const QString &name)
{
    ensureResources();
    return QFile::exists(kFolder + name + QStringLiteral(".svg"));
}

QStringList names()
{
    ensureResources();
    QStringList result;
    const QStringList files = QDir(kFolder).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
    // chopped(4) drops the ".svg" suffix, so "chevron.down.svg" yields "chevron.down".
    for (const QString &file : files)
        result.append(file.chopped(4));
    return result;
}

QIcon appIcon()
{
    ensureResources();
    return QIcon(QStringLiteral(":/colloquin/org.colloquin.Colloquin.svg"));
}

QSvgRenderer &parsedDrawing(const QString &path)
{
    ensureResources();
    thread_local std::unordered_map<QString, std::unique_ptr<QSvgRenderer>> renderers;
    // operator[] inserts an empty pointer for a new path, so the first call on a thread parses the
    // file and later calls return that same renderer; the map owns it through unique_ptr and never
    // erases, so the returned reference stays valid.
    std::unique_ptr<QSvgRenderer> &renderer = renderers[path];
    if (!renderer)
        renderer = std::make_unique<QSvgRenderer>(path);
    return *renderer;
}

} // namespace Icons
