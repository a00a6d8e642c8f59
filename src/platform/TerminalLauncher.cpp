/*
 * Turns a script path into terminal command lines and starts one: candidates lists each terminal
 * found on PATH with its run flag, $TERMINAL first, and open tries those lines in order until a
 * detached start succeeds.
 */
#include "platform/TerminalLauncher.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

struct Terminal
{
    QString program;
    QString runFlag; // the argument after which the command to run follows
};

} // namespace

QList<QStringList> TerminalLauncher::candidates(const QString &scriptPath)
{
    QList<Terminal> terminals;
    const QString preferred = qEnvironmentVariable("TERMINAL").trimmed();
    // A blank $TERMINAL adds nothing; a set one is given -e.
    if (!preferred.isEmpty())
        terminals.append({preferred, QStringLiteral("-e")});
    terminals.append({QStringLiteral("x-terminal-emulator"), QStringLiteral("-e")});
    terminals.append({QStringLiteral("gnome-terminal"), QStringLiteral("--")});
    terminals.append({QStringLiteral("konsole"), QStringLiteral("-e")});
    terminals.append({QStringLiteral("xfce4-terminal"), QStringLiteral("-x")});
    terminals.append({QStringLiteral("xterm"), QStringLiteral("-e")});

    QList<QStringList> lines;
    for (const Terminal &terminal : terminals) {
        const QString path = QStandardPaths::findExecutable(terminal.program);
        // Terminals absent from PATH are dropped, so the result can be empty.
        if (path.isEmpty())
            continue;
        lines.append({path, terminal.runFlag, scriptPath});
    }
    return lines;
}

bool TerminalLauncher::open(const QString &scriptPath)
{
    for (const QStringList &line : candidates(scriptPath)) {
        if (QProcess::startDetached(line.first(), line.mid(1)))
            return true;
    }
    return false;
}
