#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTemporaryDir>

#include <optional>

// Points HOME, XDG_DATA_HOME, XDG_RUNTIME_DIR and XDG_CONFIG_HOME at folders inside one
// temporary folder for the object's lifetime, and restores them afterwards.
class TempAppEnvironment
{
public:
    TempAppEnvironment();
    ~TempAppEnvironment();
    TempAppEnvironment(const TempAppEnvironment &) = delete;
    TempAppEnvironment &operator=(const TempAppEnvironment &) = delete;

    bool isValid() const { return m_root.isValid(); }
    QString root() const { return m_root.path(); }
    QString home() const { return root() + QStringLiteral("/home"); }
    QString dataHome() const { return root() + QStringLiteral("/data"); }
    QString runtimeDir() const { return root() + QStringLiteral("/runtime"); }
    // $XDG_DATA_HOME/ColloquinAI
    QString appDataFolder() const { return dataHome() + QStringLiteral("/ColloquinAI"); }

private:
    void setVar(const char *name, const QString &value);

    QTemporaryDir m_root;
    QHash<QByteArray, std::optional<QByteArray>> m_saved;
};
