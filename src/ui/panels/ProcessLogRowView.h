#pragma once

#include "model/Agent.h"
#include "model/ProcessLogSummary.h"
#include "ui/panels/ProcessMonitorViewModel.h"

#include <QWidget>

#include <optional>

class ProcessRowHeader;
class QMenu;
class QVBoxLayout;

// One run in the process monitor: a header (avatar, summary or name and command, status,
// duration, tokens, chevron) that expands or collapses the details on a click, and the details
// (times; in debug mode also the command line, exit code, role and outputs with copy buttons).
// Its context menu stops a running run, jumps to the run's message and, in debug mode, copies
// the standard output; a double click jumps to the message. It reports through its signals and
// never writes the run.
class ProcessLogRowView : public QWidget
{
    Q_OBJECT

public:
    // Outputs above this many characters offer "Show All".
    static constexpr int kShowAllThreshold = 500;
    static constexpr int kCollapsedOutputHeight = 120;
    static constexpr int kExpandedOutputHeight = 400;

    struct Content
    {
        ProcessMonitorViewModel::Run run;
        QString agentName;
        std::optional<Agent> agent;
        bool isExpanded = false;
        bool isDebugMode = false;
        // The outputs, when read (expanded rows in debug mode).
        std::optional<ProcessLogOutputs> outputs;
    };

    explicit ProcessLogRowView(Content content, QWidget *parent = nullptr);

    const Content &content() const { return m_content; }
    void setContent(Content content);

    QMenu *createContextMenu(QWidget *parent);
    ProcessRowHeader *header() const { return m_header; }
    QWidget *details() const { return m_details; }
    bool showsFullStdout() const { return m_showFullStdout; }

Q_SIGNALS:
    void toggleRequested();
    void jumpRequested(const QString &messageId);
    void forceKillRequested(const QString &logId);
    void copyStdoutRequested(const QString &logId);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    ProcessRowHeader *buildHeader();
    QWidget *buildDetails();
    void addDetailRow(QVBoxLayout *column, const QString &label, const QString &value, bool copyable);
    void addOutputSection(QVBoxLayout *column, const QString &title, const QString &text, bool isError);
    void jump();

    Content m_content;
    QVBoxLayout *m_column = nullptr;
    ProcessRowHeader *m_header = nullptr;
    QWidget *m_details = nullptr;
    bool m_showFullStdout = false;
    bool m_showFullStderr = false;
};
