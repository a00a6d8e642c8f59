#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What detection knows about a command-line tool before it has found it.
struct ConnectorTemplate
{
    QString command;
    QStringList versionArgs;
    QString promptFlag;
    std::optional<QString> streamFlag;
    bool stdinSupport = false;

    bool operator==(const ConnectorTemplate &other) const = default;
};
