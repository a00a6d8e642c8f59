#pragma once

#include <QApplication>

#include <memory>

class AppServices;
class MainWindow;

// The application object: identity, the database opened before the window, the main window.
class ColloquinApplication : public QApplication
{
    Q_OBJECT

public:
    ColloquinApplication(int &argc, char **argv);
    ~ColloquinApplication() override;

    // Opens storage, shows the main window and runs the event loop.
    int run();

    AppServices &services() const { return *m_services; }

private:
    AppServices *m_services = nullptr; // a child of the application object
    std::unique_ptr<MainWindow> m_window;
};
