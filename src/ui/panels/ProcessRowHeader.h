#pragma once

#include "model/AgentAvatar.h"
#include "model/ProcessStatus.h"

#include <QList>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

class ActivityIndicator;

// The always-shown part of a process monitor row, drawn rather than built from child widgets
// so that a list of hundreds stays cheap to lay out: the avatar (or a gray question mark), the
// summary sentence in at most two lines (in debug mode the agent's name over the command), the
// status badge over the duration and token figures, and the chevron. A click asks to toggle
// the row; a double click goes on to the row.
class ProcessRowHeader : public QWidget
{
    Q_OBJECT

public:
    struct Content
    {
        std::optional<AgentAvatar> avatar; // none: the unknown-agent placeholder
        bool isDebugMode = false;
        QString summary; // normal mode
        QString agentName; // debug mode
        QString command; // debug mode
        QString commandToolTip; // debug mode: the command and its arguments
        ProcessStatus status = ProcessStatus::running;
        QString duration; // empty: not shown
        QString tokens; // empty: not shown
        bool isExpanded = false;
    };

    ProcessRowHeader(Content content, std::function<void()> onClick, QWidget *parent = nullptr);

    const Content &content() const { return m_content; }
    // The status badge's label ("Running", "Completed", ...).
    static QString statusLabel(ProcessStatus status);
    // The summary as drawn at the current width (at most two lines).
    QString shownSummary() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Geometry
    {
        int width = -1;
        int height = 0;
        QRect avatar;
        QRect text; // the left column
        // Its lines, each as tall as its own text needs (summary lines; or name, command).
        QList<QRect> lines;
        QRect badge; // the right column's first line
        QRect figures; // its second line
        QRect chevron;
        QString summaryLines; // normal mode, clipped to two lines
    };
    const Geometry &geometryFor(int width) const;
    int rightColumnWidth() const;

    Content m_content;
    std::function<void()> m_onClick;
    ActivityIndicator *m_spinner = nullptr; // running runs only
    mutable Geometry m_geometry;
};
