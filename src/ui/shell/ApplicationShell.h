#pragma once

#include "ui/shell/ShellHooks.h"

#include <QObject>

#include <memory>

class ColloquinApplication;
class DesktopFileOpener;
class DesktopUrlOpener;
class FileDialogDirectoryPicker;
class MainWindow;
class QTimer;
class ThemeManager;

// The user interface of a running application: the theme, the main window and their wiring to
// the application object (settings changes, activation by a later launch), and the return of
// freed memory after the start and after each chat's load. Built after storage is open; the
// window is shown by show(), which builds only what its first frame shows.
class ApplicationShell : public QObject
{
    Q_OBJECT

public:
    ApplicationShell(ColloquinApplication &app, ShellHooks hooks = {});
    ~ApplicationShell() override;

    // What the first frame needs that storage does not, for the time storage opens: the fonts
    // it draws with, loaded now rather than when the first label measures its text.
    static void prepare();

    void show();
    // Runs `then` on this thread once the window's first frame is drawn (at once if it was).
    void afterFirstFrame(std::function<void()> then);

    MainWindow &window() const { return *m_window; }
    ThemeManager &theme() const { return *m_theme; }

private:
    // The window, or a chat's list after its messages landed, has settled this long after.
    static constexpr int kReleaseMemoryDelayMs = 500;

    ColloquinApplication &m_app;
    ThemeManager *m_theme = nullptr; // a child
    QTimer *m_releaseMemory = nullptr; // a child; frees what the start or a chat's load left
    // What the chat screen opens links and files with; they outlive the window.
    std::unique_ptr<DesktopUrlOpener> m_urlOpener;
    std::unique_ptr<DesktopFileOpener> m_fileOpener;
    std::unique_ptr<FileDialogDirectoryPicker> m_directoryPicker;
    std::unique_ptr<MainWindow> m_window;
};
