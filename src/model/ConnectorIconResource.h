#pragma once

#include <QString>

// A connector's icon: an image of the application's own icon set, or a system symbol name
// that the user interface resolves through its icon theme.
struct ConnectorIconResource
{
    enum class Kind { asset, system };

    Kind kind = Kind::system;
    QString name;

    static ConnectorIconResource asset(const QString &name) { return {Kind::asset, name}; }
    static ConnectorIconResource system(const QString &name) { return {Kind::system, name}; }

    bool operator==(const ConnectorIconResource &other) const = default;
};
