#pragma once

#include "app/AppViewModel.h"
#include "ui/shell/SettingsWindow.h"
#include "ui/shell/ShellHooks.h"

#include <QFrame>
#include <QMainWindow>
#include <QPointer>
#include <QStackedWidget>

class QAbstractButton;
class QAction;
class FirstLaunchSequence;
class QButtonGroup;
class QLabel;
class QSplitter;
class QStackedWidget;
class ToastManager;
class ToastOverlay;
class TutorialTargetRegistry;

// The main window: the session list above the agent panel on the left, the chat of the selected
// session (or a placeholder) in the middle, the right panel with its picker on the right; the
// toasts over the columns and the coach-mark tutorial over everything. The side columns
// collapse by dragging their handle; the chat does not. Titled after the selected session.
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
    static constexpr int kLastTutorialStep = 3;

    MainWindow(AppViewModel &appViewModel, ToastManager &toasts, TutorialTargetRegistry &tutorialTargets,
        ShellHooks hooks = {}, QWidget *parent = nullptr);
    ~MainWindow() override;

    // A warning bar that stays until dismissed: the data is kept only in memory.
    void showStorageWarning(const QString &path, const QString &error);
    // The same bar for a database file found damaged while in use: nothing more is saved to it.
    void showStorageDamage(const QString &path, const QString &error);

    // "Colloquin.AI", or the selected session's title.
    QString expectedTitle() const;

    // The tutorial overlay's actions.
    void advanceTutorial();
    void finishTutorial();
    // The on-show rule: onboarding done and the tutorial not yet → show it.
    void showTutorialIfNeeded();

    // Opens the one settings window, or raises it when it is open.
    void openSettings();
    // Brings the window to the front for a later launch (its activation token may be empty).
    void activateFromLaunch(const QString &activationToken);

    QWidget *sidebar() const { return m_sidebar; }
    QWidget *content() const { return m_content; }
    QWidget *rightPanel() const { return m_rightPanel; }
    QWidget *storageWarning() const { return m_warning; }
    QWidget *placeholder() const { return m_placeholder; }
    QWidget *chatScreen() const { return m_chatScreen; }
    QWidget *tutorialOverlay() const { return m_tutorialOverlay; }
    QWidget *rightPanelPage() const;
    QList<QAbstractButton *> segments() const;
    SettingsWindow *settingsWindow() const { return m_settingsWindow; }
    FirstLaunchSequence *firstLaunch() const { return m_firstLaunch; }
    QSplitter *splitter() const { return m_splitter; }

Q_SIGNALS:
    // The window came on screen (not a spontaneous re-show by the window system).
    void shown();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Shows the storage warning bar with `text`.
    void showWarning(const QString &text);
    void buildMenus();
    // While a first-start sheet is open the window's columns and settings take no input.
    void syncFirstLaunchGuard();
    void placeSettingsWindow();
    QWidget *buildSidebar(QWidget *parent);
    QWidget *buildContent(QWidget *parent);
    QWidget *buildRightPanel(QWidget *parent);
    void refreshPlaceholder();
    void refreshSegments();
    void updateSelection();
    void updateRightPanel();
    void updateTutorial();
    QHash<TutorialTarget, QRect> visibleTargets() const;

    AppViewModel &m_app;
    TutorialTargetRegistry &m_targets;
    ShellHooks m_hooks;

    QWidget *m_central = nullptr;
    QSplitter *m_splitter = nullptr;
    QWidget *m_sidebar = nullptr;
    QStackedWidget *m_content = nullptr;
    QWidget *m_placeholder = nullptr;
    QPointer<QWidget> m_chatScreen;
    QWidget *m_rightPanel = nullptr;
    QButtonGroup *m_segments = nullptr;
    QStackedWidget *m_panels = nullptr;
    QPointer<QWidget> m_panelPage; // the page of m_panelMode
    AppViewModel::RightPanelMode m_panelMode = AppViewModel::RightPanelMode::Process;
    QFrame *m_warning = nullptr;
    QLabel *m_warningText = nullptr;
    ToastOverlay *m_toastOverlay = nullptr;
    QPointer<QWidget> m_tutorialOverlay;
    QPointer<SettingsWindow> m_settingsWindow;
    FirstLaunchSequence *m_firstLaunch = nullptr;
    QAction *m_settingsAction = nullptr;
    QAction *m_quitAction = nullptr;
    bool m_updatingTutorial = false;
    bool m_tutorialUpdateQueued = false;
    bool m_columnsSized = false;

    void queueTutorialUpdate();
};
