#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Opens an executable script in a terminal window, for the interactive sign-in of a tool.
// Candidates in order: $TERMINAL -e, x-terminal-emulator -e, gnome-terminal --, konsole -e,
// xfce4-terminal -x, xterm -e. When none can be started the caller shows the command to copy.
class TerminalLauncher
{
public:
    virtual ~TerminalLauncher() = default;

    // Starts the first available terminal running `scriptPath`, detached from this process.
    // False when no terminal could be started.
    virtual bool open(const QString &scriptPath);

    // The full command lines (program first) that `open` tries, for the terminals found on
    // PATH, in order.
    static QList<QStringList> candidates(const QString &scriptPath);
};
