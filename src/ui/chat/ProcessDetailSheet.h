#pragma once

#include "model/ProcessLog.h"

#include <QDialog>

class QPlainTextEdit;

// The details of one tool run that produced a message: command, arguments, standard output
// and standard error, read-only. A plain stand-in until the process panel's full sheet lands
// under the same name.
class ProcessDetailSheet : public QDialog
{
    Q_OBJECT

public:
    ProcessDetailSheet(ProcessLog log, QString agentName, QWidget *parent = nullptr);

    const ProcessLog &log() const { return m_log; }

private:
    ProcessLog m_log;
};
