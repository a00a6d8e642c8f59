#pragma once

#include "connectors/WorkspaceFile.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>

class WorkspaceFileRow;

// The workspace panel's file rows inside a scrolling viewport, realised only where they can
// be seen: it is as tall as all its rows, but builds rows just for the entries in (and next
// to) the viewport's visible part, kept by file path while they stay there. A new listing that
// finds the same entries changes nothing; a changed entry updates its row in place.
class WorkspaceFileList : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSpacing = 2;
    static constexpr int kPadding = 6; // left and right
    static constexpr int kPitch = 38 + kSpacing;

    // `viewport` is the scrolling area's viewport this list lies in.
    WorkspaceFileList(QWidget *viewport, std::chrono::milliseconds hoverDelay, QWidget *parent = nullptr);

    const QList<WorkspaceFile> &files() const { return m_files; }
    // `workspacePath` is the folder the files were listed from: previews show only what lies
    // inside it once links are resolved.
    void setFiles(const QList<WorkspaceFile> &files, const QString &workspacePath);
    // Builds and drops rows for what the viewport shows now (after a scroll, for one).
    void updateVisibleRows();
    // The rows that exist, in list order.
    QList<WorkspaceFileRow *> rows() const;
    WorkspaceFileRow *row(const QString &path) const { return m_rows.value(path); }
    void closePreviews();

Q_SIGNALS:
    void openRequested(const QString &path);
    void revealRequested(const QString &path);
    void explainRequested(const QString &path);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    WorkspaceFileRow *makeRow(const WorkspaceFile &file);

    QPointer<QWidget> m_viewport;
    std::chrono::milliseconds m_hoverDelay;
    QList<WorkspaceFile> m_files;
    QString m_workspacePath;
    QHash<QString, WorkspaceFileRow *> m_rows;
};
