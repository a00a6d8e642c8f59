#pragma once

#include <QFrame>
#include <QMainWindow>

class QLabel;
class QSplitter;

// The main window: sidebar, conversation and right panel in three columns.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int kDefaultWidth = 1200;
    static constexpr int kDefaultHeight = 800;
    static constexpr int kMinimumWidth = 900;
    static constexpr int kMinimumHeight = 600;
    static constexpr int kSidebarMin = 220, kSidebarIdeal = 260, kSidebarMax = 320;
    static constexpr int kPanelMin = 250, kPanelIdeal = 300, kPanelMax = 400;

    explicit MainWindow(QWidget *parent = nullptr);

    // A warning bar that stays until dismissed: the data is kept only in memory.
    void showStorageWarning(const QString &path, const QString &error);

    QWidget *sidebar() const { return m_sidebar; }
    QWidget *content() const { return m_content; }
    QWidget *rightPanel() const { return m_rightPanel; }
    QWidget *storageWarning() const { return m_warning; }

private:
    QSplitter *m_splitter = nullptr;
    QWidget *m_sidebar = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_rightPanel = nullptr;
    QFrame *m_warning = nullptr;
    QLabel *m_warningText = nullptr;
};
