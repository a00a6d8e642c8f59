#pragma once

#include "model/ProcessLog.h"

#include <QDialog>

class QVBoxLayout;

// Everything about one run on one page, read-only: agent, status, role, command, arguments,
// exit code, duration and the whole standard output and error, each with a copy button. A
// window-modal sheet that loads nothing; "Close" and Escape close it. The chat opens it for
// the run that produced a message.
class ProcessDetailSheet : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 600;
    static constexpr int kMinimumHeight = 400;
    static constexpr int kOutputHeight = 300;

    ProcessDetailSheet(ProcessLog log, QString agentName, QWidget *parent = nullptr);

    const ProcessLog &log() const { return m_log; }
    // The field lines' labels in order ("Agent", "Status", ...).
    QStringList fieldLabels() const { return m_fields; }

private:
    void addField(QVBoxLayout *column, const QString &label, const QString &value);
    void addOutput(QVBoxLayout *column, const QString &title, const QString &text, bool isError);

    ProcessLog m_log;
    QStringList m_fields;
};
