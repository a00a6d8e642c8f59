#pragma once

#include "ui/shell/ShellHooks.h"

#include <QObject>

#include <memory>

class ColloquinApplication;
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
    std::unique_ptr<MainWindow> m_window;
};
