#pragma once

#include "ui/shell/ShellHooks.h"

#include <QObject>

#include <memory>

class ColloquinApplication;
class DesktopFileOpener;
class DesktopUrlOpener;
class FileDialogDirectoryPicker;
class MainWindow;
class ThemeManager;

// The user interface of a running application: the theme, the main window and their wiring to
// the application object (settings changes, activation by a later launch). Built after storage
// is open; the window is shown by show().
class ApplicationShell : public QObject
{
    Q_OBJECT

public:
    ApplicationShell(ColloquinApplication &app, ShellHooks hooks = {});
    ~ApplicationShell() override;

    void show();

    MainWindow &window() const { return *m_window; }
    ThemeManager &theme() const { return *m_theme; }

private:
    ColloquinApplication &m_app;
    ThemeManager *m_theme = nullptr; // a child
    // What the chat screen opens links and files with; they outlive the window.
    std::unique_ptr<DesktopUrlOpener> m_urlOpener;
    std::unique_ptr<DesktopFileOpener> m_fileOpener;
    std::unique_ptr<FileDialogDirectoryPicker> m_directoryPicker;
    std::unique_ptr<MainWindow> m_window;
};
