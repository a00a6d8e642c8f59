#pragma once

#include <QList>
#include <QString>

// One command of the composer's slash list. The composer only writes the command into the
// text; the message goes out as ordinary text.
struct SlashCommand
{
    QString command; // "/ask"
    QString description;
    QString usage;

    // The fourteen commands in list order.
    static const QList<SlashCommand> &allCommands();

    bool operator==(const SlashCommand &) const = default;
};
