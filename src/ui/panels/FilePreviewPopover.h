#pragma once

#include "connectors/WorkspaceFile.h"
#include "ui/panels/FilePreview.h"

#include <QFrame>

// The hover preview of a workspace file: its name and size over the picture, the first lines
// of its text, or why there is none; 350 pixels wide. A frameless window beside its row that
// takes no focus and does not grab the mouse; its row closes it.
class FilePreviewPopover : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kWidth = 350;
    static constexpr int kGap = 6;
    static constexpr int kTextHeight = 240;

    FilePreviewPopover(
        const WorkspaceFile &file, const FilePreview::Content &content, QWidget *parent = nullptr);

    const WorkspaceFile &file() const { return m_file; }
    FilePreview::Content::Kind kind() const { return m_kind; }

    // Where a popover of `size` goes beside a row at `row` (global coordinates): on the row's
    // leading side, or on the other side when the screen's usable area has no room there;
    // vertically centred on the row and kept inside the area.
    static QRect place(const QRect &row, const QSize &size, const QRect &available, bool rightToLeft = false);

    // Shows the popover beside `row`, without taking the focus.
    void showBeside(QWidget *row);

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restyle();

    WorkspaceFile m_file;
    FilePreview::Content::Kind m_kind;
    QRect m_anchor; // the row, in global coordinates, once shown
    QRect m_available;
    bool m_rightToLeft = false;
};
