/*
 * Builds the main window's fixed layout: a hidden storage warning bar above a horizontal splitter.
 * The splitter holds the sidebar, content and right panel as empty widgets, which other code
 * reaches through the accessors. After construction only the warning bar changes:
 * showStorageWarning fills and shows it, and its button hides it again.
 */
#include "app/MainWindow.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Colloquin"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kDefaultWidth, kDefaultHeight);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_warning = new QFrame(central);
    m_warning->setObjectName(QStringLiteral("storageWarning"));
    m_warning->setFrameShape(QFrame::StyledPanel);
    auto *warningLayout = new QHBoxLayout(m_warning);
    m_warningText = new QLabel(m_warning);
    m_warningText->setWordWrap(true);
    // Selectable so the database path and error can be copied from the bar.
    m_warningText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *dismiss = new QPushButton(tr("閉じる"), m_warning);
    dismiss->setObjectName(QStringLiteral("dismissStorageWarning"));
    // Dismissing only hides the frame; the text stays until the next showStorageWarning replaces
    // it.
    connect(dismiss, &QPushButton::clicked, m_warning, &QWidget::hide);
    warningLayout->addWidget(m_warningText, 1);
    warningLayout->addWidget(dismiss);
    m_warning->hide();
    layout->addWidget(m_warning);

    m_splitter = new QSplitter(Qt::Horizontal, central);
    // No column can be dragged to zero width, and the side columns stay between their minimum and
    // maximum widths.
    m_splitter->setChildrenCollapsible(false);
    m_sidebar = new QWidget(m_splitter);
    m_sidebar->setObjectName(QStringLiteral("sidebar"));
    m_sidebar->setMinimumWidth(kSidebarMin);
    m_sidebar->setMaximumWidth(kSidebarMax);
    m_content = new QWidget(m_splitter);
    m_content->setObjectName(QStringLiteral("content"));
    m_rightPanel = new QWidget(m_splitter);
    m_rightPanel->setObjectName(QStringLiteral("rightPanel"));
    m_rightPanel->setMinimumWidth(kPanelMin);
    m_rightPanel->setMaximumWidth(kPanelMax);
    // When the window is resized, only the content column grows or shrinks; the sidebar and right
    // panel keep their widths.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setStretchFactor(2, 0);
    // The content column gets the rest of the default width: 1200 - 260 - 300 = 640.
    m_splitter->setSizes({kSidebarIdeal, kDefaultWidth - kSidebarIdeal - kPanelIdeal, kPanelIdeal});
    layout->addWidget(m_splitter, 1);

    setCentralWidget(central);
}

void MainWindow::showStorageWarning(const QString &path, const QString &error)
{
    m_warningText->setText(
        tr("データベースを開けなかったため、一時的なメモリ上のデータベースで動作しています。"
           "終了するとデータは失われます。\nファイル: %1\nエラー: %2")
            .arg(path, error));
    m_warning->show();
}
