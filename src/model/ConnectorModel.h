#pragma once

#include <QList>
#include <QString>

// One entry of a model picker: the identifier handed to the tool or API and its label.
struct ConnectorModel
{
    QString id;
    QString displayName;

    bool operator==(const ConnectorModel &other) const = default;
};
