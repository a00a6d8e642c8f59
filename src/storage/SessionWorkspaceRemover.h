#pragma once

#include <QString>

// Removes a deleted session's workspace folder. Storage knows nothing of files; the sandbox
// service implements this and is handed to the session repository at start-up.
class SessionWorkspaceRemover
{
public:
    virtual ~SessionWorkspaceRemover() = default;
    // Called after the session's rows are gone. Must not throw; failures are the remover's to log.
    virtual void removeSessionWorkspace(const QString &sessionId) noexcept = 0;
};
