/*
 * Lays out a file row from a SymbolTile and labels and manages its hover preview. Hovering starts
 * m_hoverTimer; its timeout runs FilePreview::build on a worker thread through m_building, and the
 * finished result opens a FilePreviewPopover only if the row is still hovered and visible. While a
 * popover is open, an application-wide event filter closes it on any press, double click or wheel;
 * closePreview stops the timer, cancels a running build, removes the filter and deletes the
 * popover.
 */
#include "ui/panels/WorkspaceFileRow.h"
#include "ui/common/ThemeColors.h"

#include "ui/chat/ChatStyle.h"
#include "ui/chat/FileDisplay.h"
#include "ui/common/DoubleClickFilter.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Icons.h"
#include "ui/panels/FilePreviewPopover.h"
#include "ui/panels/SymbolTile.h"
#include "ui/panels/WorkspaceFileLook.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>
#include <QtConcurrent>

WorkspaceFileRow::WorkspaceFileRow(const WorkspaceFile &file, const QString &workspacePath,
    std::chrono::milliseconds hoverDelay, QWidget *parent)
    : HoverRow(parent)
    , m_file(file)
    , m_workspacePath(workspacePath)
{
    setObjectName(QStringLiteral("workspaceFileRow"));
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);
    // A 28 px tile with corner radius 5 and a 12 px symbol; setFile sets icon and name again only
    // on a rename.
    m_icon = new SymbolTile(FileDisplay::fileIconName(file.fileName),
        WorkspaceFileLook::fileIconColor(file.fileName), 28, 5, 12, this);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    m_name = new ElidedLabel(file.fileName, this);
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setFont(ChatStyle::font(12, QFont::Medium));
    text->addWidget(m_name);
    auto *meta = new QHBoxLayout;
    meta->setSpacing(6);
    m_size = new QLabel(this);
    m_size->setObjectName(QStringLiteral("size"));
    m_size->setFont(ChatStyle::font(10));
    meta->addWidget(m_size);
    m_date = new QLabel(this);
    m_date->setObjectName(QStringLiteral("date"));
    m_date->setFont(ChatStyle::font(10));
    meta->addWidget(m_date);
    meta->addStretch(1);
    text->addLayout(meta);
    row->addLayout(text, 1);

    m_hoverTimer.setSingleShot(true);
    m_hoverTimer.setInterval(hoverDelay);
    connect(&m_hoverTimer, &QTimer::timeout, this, &WorkspaceFileRow::buildPreview);
    // Leaving the row goes to closePreview, which also stops a timer that has not fired yet.
    connect(this, &HoverRow::hoveringChanged, this, [this](bool hovering) {
        if (hovering)
            m_hoverTimer.start();
        else
            closePreview();
    });
    // A result is dropped when the pointer has left, the row is hidden, or closePreview cancelled
    // the build while it ran.
    connect(&m_building, &QFutureWatcher<FilePreview::Content>::finished, this, [this] {
        if (isHovering() && isVisible() && !m_building.isCanceled())
            showPreview(m_building.result());
    });
    new DoubleClickFilter(this, [this] { Q_EMIT openRequested(m_file.filePath); });
    // The menu deletes itself once closed, so each request builds a fresh one for the current
    // file.
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        QMenu *menu = createContextMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(mapToGlobal(position));
    });
    // Fills size and date; the name and icon were set above, and setFile sees no rename for the
    // same file.
    setFile(file);
    restyle();
}

WorkspaceFileRow::~WorkspaceFileRow()
{
    // Removes the application-wide filter and the popover before the row goes.
    closePreview();
}

void WorkspaceFileRow::setFile(const WorkspaceFile &file)
{
    // Only a rename redoes the name and icon; size and date are reset on every call.
    const bool renamed = file.fileName != m_file.fileName;
    m_file = file;
    if (renamed) {
        m_name->setFullText(file.fileName);
        m_icon->setSymbol(
            FileDisplay::fileIconName(file.fileName), WorkspaceFileLook::fileIconColor(file.fileName));
    }
    m_size->setText(FileDisplay::formatFileSize(file.fileSize));
    m_date->setText(WorkspaceFileLook::dateText(file.modifiedDate));
}

QMenu *WorkspaceFileRow::createContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    // Copied now, so an action reports the file the menu was opened for even if setFile changes
    // the row while the menu is open.
    const QString path = m_file.filePath;
    QAction *reveal = menu->addAction(Icons::icon(QStringLiteral("folder")), tr("ファイルマネージャで表示"));
    reveal->setObjectName(QStringLiteral("reveal"));
    connect(reveal, &QAction::triggered, this, [this, path] { Q_EMIT revealRequested(path); });
    QAction *open = menu->addAction(Icons::icon(QStringLiteral("doc")), tr("ファイルを開く"));
    open->setObjectName(QStringLiteral("open"));
    connect(open, &QAction::triggered, this, [this, path] { Q_EMIT openRequested(path); });
    menu->addSeparator();
    QAction *explain
        = menu->addAction(Icons::icon(QStringLiteral("text.bubble")), tr("このファイルの説明を求める"));
    explain->setObjectName(QStringLiteral("explain"));
    connect(explain, &QAction::triggered, this, [this, path] { Q_EMIT explainRequested(path); });
    return menu;
}

void WorkspaceFileRow::buildPreview()
{
    // A build starts only while the pointer is still on the row.
    if (!isHovering())
        return;
    // Read afresh each time it opens, away from the GUI thread.
    m_building.setFuture(QtConcurrent::run(
        &FilePreview::build, m_file.filePath, m_file.fileName, m_workspacePath, devicePixelRatioF()));
}

void WorkspaceFileRow::showPreview(const FilePreview::Content &content)
{
    delete m_preview;
    m_preview = new FilePreviewPopover(m_file, content, this);
    m_preview->showBeside(this);
    // Any click anywhere closes it.
    qApp->installEventFilter(this);
}

void WorkspaceFileRow::closePreview()
{
    m_hoverTimer.stop();
    // Cancelling marks the watcher's future as cancelled, which the finished handler checks, so
    // that build never opens a popover.
    if (m_building.isRunning())
        m_building.cancel();
    // Without a popover there is no filter from showPreview to remove, so nothing more is undone.
    if (!m_preview)
        return;
    qApp->removeEventFilter(this);
    m_preview->hide();
    m_preview->deleteLater();
    m_preview = nullptr;
}

bool WorkspaceFileRow::eventFilter(QObject *watched, QEvent *event)
{
    // Any press, double click or wheel anywhere closes the preview; the event itself is handed on
    // to HoverRow.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        closePreview();
        break;
    default:
        break;
    }
    return HoverRow::eventFilter(watched, event);
}

void WorkspaceFileRow::restyle()
{
    ChatStyle::setTextColor(m_name, ChatStyle::color(ColorToken::Text));
    ChatStyle::setTextColor(m_size, ChatStyle::color(ColorToken::TertiaryText));
    ChatStyle::setTextColor(m_date, ChatStyle::color(ColorToken::TertiaryText));
}

void WorkspaceFileRow::changeEvent(QEvent *event)
{
    HoverRow::changeEvent(event);
    // Text colours were set explicitly, so they are set again when the colour scheme changes.
    if (ThemeColors::isSchemeChange(this, event))
        restyle();
}
