#pragma once

#include <QHash>
#include <QString>

#include <utility>

// The sign-in state of a command-line tool that needs the app's own (see CLITool). The connector
// setup, the agent creation wizard, the onboarding wizard and the settings window keep it per
// command; a command without an entry counts as not signed in.
class ConnectorAuthStatus
{
public:
    // In this order.
    enum class Kind { error, notAuthenticated, inProgress, authenticated };

    ConnectorAuthStatus() = default;

    // The last attempt to start a sign-in failed; the message is shown to the user.
    static ConnectorAuthStatus error(const QString &message) { return {Kind::error, message}; }
    static ConnectorAuthStatus notAuthenticated() { return {Kind::notAuthenticated, {}}; }
    // A sign-in window was opened and the state has not been read again since.
    static ConnectorAuthStatus inProgress() { return {Kind::inProgress, {}}; }
    static ConnectorAuthStatus authenticated() { return {Kind::authenticated, {}}; }

    Kind kind() const { return m_kind; }
    // The error's message; empty for the other cases.
    const QString &message() const { return m_message; }
    bool isAuthenticated() const { return m_kind == Kind::authenticated; }

    friend bool operator==(const ConnectorAuthStatus &, const ConnectorAuthStatus &) = default;

private:
    ConnectorAuthStatus(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)) {}

    Kind m_kind = Kind::notAuthenticated;
    QString m_message;
};

// Sign-in states by command.
using ConnectorAuthStatuses = QHash<QString, ConnectorAuthStatus>;

namespace ConnectorAuthStatusLookup {

// Only an `authenticated` entry counts as signed in; no entry is not signed in.
inline bool isSignedIn(const ConnectorAuthStatuses &statuses, const QString &command)
{
    const auto it = statuses.constFind(command);
    return it != statuses.cend() && it->isAuthenticated();
}

} // namespace ConnectorAuthStatusLookup
