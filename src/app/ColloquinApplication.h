#pragma once

#include "platform/SingleInstance.h"

#include <QApplication>

#include <functional>
#include <optional>

class AppServices;
class AppViewModel;
class DatabaseManager;
class SignalBridge;

// The application object and its launch and quit steps. main() starts the database file's
// read-only check ahead (IntegrityCheckAhead), then runs them in this order:
//   1. claimSingleInstance() — before storage opens: a later launch hands over and ends;
//   2. openStorage() — the database and its first reads (on a worker, beside the caller's own
//      preparations), the services, the app view model (with the session that "--open-session
//      ID" names selected), then the language hook (before the first widget, so the language
//      applies at this start);
//   3. the window (built by the user interface, which listens to activationRequested);
//   4. startLaunchTasks() — once the window is drawn: the memory decay pass, clean-up of
//      one-off workspaces and the launch event, none awaited;
//   5. exec().
// Quitting by the menu, the last window or SIGTERM/SIGINT/SIGHUP runs shutDown() from the event
// loop.
class ColloquinApplication : public QApplication
{
    Q_OBJECT

public:
    ColloquinApplication(int &argc, char **argv);
    ~ColloquinApplication() override;

    // Nothing when this process is the running instance; otherwise the exit code (0 handed
    // over; 1 when the running instance did not answer, with the reason on stderr).
    std::optional<int> claimSingleInstance();

    // Applies the "ui.language" setting; empty until the settings screens provide it.
    void setLanguageHook(std::function<void()> hook) { m_languageHook = std::move(hook); }
    // Opens the database and reads what the window shows on a worker, running `meanwhile` on
    // this thread until they are done, then builds the services and the app view model here.
    void openStorage(const std::function<void()> &meanwhile = {});
    void startLaunchTasks();

    // The session id that "--open-session ID" or "--open-session=ID" names in `arguments` (the program's
    // own name excluded), if any.
    static std::optional<QString> requestedSession(const QStringList &arguments);

    DatabaseManager &storage() const { return *m_storage; }
    AppServices &services() const { return *m_services; }
    AppViewModel &appViewModel() const { return *m_appViewModel; }

    // The quit handler: stops the engine's runs and every child process, at most ~3 s.
    void shutDown();

Q_SIGNALS:
    // A later launch asked for the window (its arguments may hold a colloquin:// link, which is
    // not acted on beyond showing the window; a session it names is selected first).
    void activationRequested(const SingleInstance::Message &message);

private:
    // Selects the session `arguments` name; an id without a session is logged and left alone.
    void openRequestedSession(const QStringList &arguments);

    DatabaseManager *m_storage = nullptr;
    AppServices *m_services = nullptr; // children of the application object
    AppViewModel *m_appViewModel = nullptr;
    SingleInstance *m_instance = nullptr;
    SignalBridge *m_signals = nullptr;
    std::function<void()> m_languageHook;
    bool m_shutDown = false;
};
