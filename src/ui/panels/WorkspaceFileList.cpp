/*
 * Virtualises the workspace file list: the widget is as tall as all entries, but WorkspaceFileRow
 * widgets exist only for the entries in the viewport's visible part and kOverscan beyond each
 * edge, held in m_rows by file path. setFiles fixes the height and calls updateVisibleRows, which
 * reuses, updates or creates rows for that range and deletes the rest; resizes, moves and showing
 * run it again. Every row's open, reveal and explain signals are forwarded as the list's own.
 */
#include "ui/panels/WorkspaceFileList.h"

#include "ui/panels/WorkspaceFileRow.h"

#include <algorithm>

namespace {

// Rows built beyond each edge of the visible part, so a small scroll shows finished rows.
constexpr int kOverscan = 3;

} // namespace

WorkspaceFileList::WorkspaceFileList(QWidget *viewport, std::chrono::milliseconds hoverDelay, QWidget *parent)
    : QWidget(parent)
    , m_viewport(viewport)
    , m_hoverDelay(hoverDelay)
{
    setObjectName(QStringLiteral("workspaceFileList"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(0);
}

void WorkspaceFileList::setFiles(const QList<WorkspaceFile> &files, const QString &workspacePath)
{
    // A new path reaches the existing rows even when the listing itself is unchanged, since their
    // previews check against it.
    if (workspacePath != m_workspacePath) {
        m_workspacePath = workspacePath;
        for (WorkspaceFileRow *row : std::as_const(m_rows))
            row->setWorkspacePath(workspacePath);
    }
    if (files == m_files)
        return;
    m_files = files;
    // Every row takes kPitch (40) pixels but the last needs no spacing below it, so 3 files make
    // 118.
    setFixedHeight(files.isEmpty() ? 0 : int(files.size()) * kPitch - kSpacing);
    updateVisibleRows();
}

QList<WorkspaceFileRow *> WorkspaceFileList::rows() const
{
    QList<WorkspaceFileRow *> ordered;
    for (const WorkspaceFile &file : m_files) {
        if (WorkspaceFileRow *row = m_rows.value(file.filePath))
            ordered.append(row);
    }
    return ordered;
}

WorkspaceFileRow *WorkspaceFileList::makeRow(const WorkspaceFile &file)
{
    auto *row = new WorkspaceFileRow(file, m_workspacePath, m_hoverDelay, this);
    connect(row, &WorkspaceFileRow::openRequested, this, &WorkspaceFileList::openRequested);
    connect(row, &WorkspaceFileRow::revealRequested, this, &WorkspaceFileList::revealRequested);
    connect(row, &WorkspaceFileRow::explainRequested, this, &WorkspaceFileList::explainRequested);
    return row;
}

void WorkspaceFileList::updateVisibleRows()
{
    QRect area;
    // Hidden or without a viewport, the area stays empty, the range below stays 0..-1, and every
    // existing row is dropped.
    if (m_viewport && isVisible())
        area = QRect(mapFrom(m_viewport, QPoint(0, 0)), m_viewport->size()).intersected(rect());
    int first = 0;
    int last = -1;
    if (!area.isEmpty() && !m_files.isEmpty()) {
        // Example: visible y 100..339 gives indices 2..8, widened by 3 to -1..11 and clamped to
        // 0..11 (or to the last entry).
        first = std::max(0, area.top() / kPitch - kOverscan);
        last = std::min(int(m_files.size()) - 1, area.bottom() / kPitch + kOverscan);
    }
    QHash<QString, WorkspaceFileRow *> kept;
    for (int index = first; index <= last; ++index) {
        const WorkspaceFile &file = m_files.at(index);
        // take removes each reused row from m_rows, so what is left there after the loop is
        // exactly the rows to drop.
        WorkspaceFileRow *row = m_rows.take(file.filePath);
        if (!row)
            row = makeRow(file);
        else if (!(row->file() == file))
            row->setFile(file);
        const QRect place(
            kPadding, index * kPitch, std::max(0, width() - 2 * kPadding), WorkspaceFileRow::kHeight);
        if (row->geometry() != place)
            row->setGeometry(place);
        row->show();
        kept.insert(file.filePath, row);
    }
    // Rows out of sight go; later, since one of them may be handling the event that scrolled.
    for (WorkspaceFileRow *gone : std::as_const(m_rows)) {
        gone->hide();
        gone->deleteLater();
    }
    m_rows = std::move(kept);
}

void WorkspaceFileList::closePreviews()
{
    for (WorkspaceFileRow *row : std::as_const(m_rows))
        row->closePreview();
}

void WorkspaceFileList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateVisibleRows();
}

void WorkspaceFileList::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    updateVisibleRows();
}

void WorkspaceFileList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateVisibleRows();
}
