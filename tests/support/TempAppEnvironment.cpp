/*
 * Points the per-user environment variables at subfolders of a QTemporaryDir, creating them first.
 * setVar records each variable's earlier value the first time it is touched, and the destructor
 * restores or unsets it.
 */
#include "support/TempAppEnvironment.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

TempAppEnvironment::TempAppEnvironment()
{
    // With test mode off, QStandardPaths resolves from the XDG variables set below instead of its
    // own test locations.
    QStandardPaths::setTestModeEnabled(false);
    for (const QString &dir :
        QStringList {home(), dataHome(), runtimeDir(), root() + QStringLiteral("/config")})
        QDir().mkpath(dir);
    // Owner-only access, as the XDG spec asks of a runtime directory.
    QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setVar("HOME", home());
    setVar("XDG_DATA_HOME", dataHome());
    setVar("XDG_RUNTIME_DIR", runtimeDir());
    setVar("XDG_CONFIG_HOME", root() + QStringLiteral("/config"));
}

TempAppEnvironment::~TempAppEnvironment()
{
    for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
        // An empty optional means the variable was unset before, so it is removed rather than set
        // to an empty string.
        if (it.value())
            qputenv(it.key().constData(), *it.value());
        else
            qunsetenv(it.key().constData());
    }
}

void TempAppEnvironment::setVar(const char *name, const QString &value)
{
    // Only the first value is saved, so setting a name twice still restores the value from before
    // the fixture.
    if (!m_saved.contains(name))
        m_saved.insert(
            name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
    qputenv(name, value.toUtf8());
}
