#pragma once

#include "platform/TerminalLauncher.h"

#include <QStringList>

// A terminal that records the scripts it was asked to open and answers as told (by default
// that none could start).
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
