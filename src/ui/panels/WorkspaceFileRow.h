#pragma once

#include "connectors/WorkspaceFile.h"
#include "ui/panels/FilePreview.h"
#include "ui/panels/FilePreviewPopover.h"
#include "ui/panels/HoverRow.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QTimer>

#include <chrono>

class ElidedLabel;
class QLabel;
class QMenu;
class SymbolTile;

// One entry of the session workspace: its icon, name, size and modification time. Resting the
// pointer on it for the hover delay opens its preview beside it (built off the GUI thread);
// leaving it, a click anywhere, or the row going away closes the preview. A double click opens
// the file; the context menu reveals, opens or explains it. It reports these through signals.
class WorkspaceFileRow : public HoverRow
{
    Q_OBJECT

public:
    static constexpr int kHeight = 38;

    // The preview shows the file only while it lies inside `workspacePath`, links resolved.
    WorkspaceFileRow(const WorkspaceFile &file, const QString &workspacePath,
        std::chrono::milliseconds hoverDelay, QWidget *parent = nullptr);
    ~WorkspaceFileRow() override;

    const WorkspaceFile &file() const { return m_file; }
    void setFile(const WorkspaceFile &file);
    void setWorkspacePath(const QString &workspacePath) { m_workspacePath = workspacePath; }

    QMenu *createContextMenu(QWidget *parent);
    FilePreviewPopover *preview() const { return m_preview; }
    bool isPreviewPending() const { return m_hoverTimer.isActive() || m_building.isRunning(); }
    void closePreview();

Q_SIGNALS:
    void openRequested(const QString &path);
    void revealRequested(const QString &path);
    void explainRequested(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    void buildPreview();
    void showPreview(const FilePreview::Content &content);

    WorkspaceFile m_file;
    QString m_workspacePath;
    SymbolTile *m_icon = nullptr;
    ElidedLabel *m_name = nullptr;
    QLabel *m_size = nullptr;
    QLabel *m_date = nullptr;
    QTimer m_hoverTimer;
    QFutureWatcher<FilePreview::Content> m_building;
    QPointer<FilePreviewPopover> m_preview;
};
