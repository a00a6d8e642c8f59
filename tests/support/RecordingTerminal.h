#pragma once

#include "platform/TerminalLauncher.h"

#include <QStringList>

// A terminal that records the scripts it is asked to open and opens them or not, as set.
class RecordingTerminal final : public TerminalLauncher
{
public:
    bool open(const QString &scriptPath) override
    {
        opened.append(scriptPath);
        return answer;
    }
    QStringList opened;
    bool answer = false;
};
