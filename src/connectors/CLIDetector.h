#pragma once

#include "model/Connector.h"
#include "model/ConnectorTemplate.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

// Finds what can serve as a connector on this machine: the command-line tools (through the
// login shell, the search path and the fixed install folders), their versions and the two local
// OpenAI-compatible servers. Keeps no state; callers store results through ConnectorRepository.
//
// The lookups run child processes and wait for them (up to 10 s for the login shell and 5 s per
// version attempt): the plain functions block their thread and belong on a worker thread; the
// GUI thread uses the `...Async` forms, which run them on the thread pool.
class CLIDetector
{
public:
    // Where and how detection looks. `system()` is the real machine; tests build their own.
    struct Context
    {
        QString shell; // the login shell, run as "-lc"
        QStringList searchPath; // the process's own PATH, in order
        QStringList fixedFolders; // searched last, in order; absolute
        std::chrono::milliseconds lookupLimit {10000};
        std::chrono::milliseconds versionLimit {5000};

        static Context system();
    };

    struct LocalAPIServer
    {
        QString id;
        QString name;
        QString baseURL;
        int port = 0;

        bool operator==(const LocalAPIServer &other) const = default;
    };

    struct Version
    {
        qint64 major = 0;
        qint64 minor = 0;
        qint64 patch = 0;

        auto operator<=>(const Version &other) const = default;
    };

    static const QList<ConnectorTemplate> &knownCLIs();
    static const QHash<QString, QString> &minimumVersions();
    // "ollama" on `ollamaPort` and "lmstudio" on `lmStudioPort`, both on 127.0.0.1 under "/v1".
    static QList<LocalAPIServer> localServers(int ollamaPort = 11434, int lmStudioPort = 1234);

    // The known tools that were found, in the order of knownCLIs(). This platform has no
    // on-device model, so nothing else is added.
    static QList<Connector> detectAll(const Context &context = Context::system());
    static std::optional<Connector> detect(
        const ConnectorTemplate &tool, const Context &context = Context::system());
    static QCoro::Task<QList<Connector>> detectAllAsync(Context context = Context::system());
    static QCoro::Task<std::optional<Connector>> detectAsync(
        ConnectorTemplate tool, Context context = Context::system());

    // The number of models the server lists at baseURL + "/models", or nothing when it does not
    // answer 200 with a model list within 2 s.
    static QCoro::Task<std::optional<qint64>> probeLocalServer(
        QNetworkAccessManager *network, LocalAPIServer server);

    // For the quit handler: kills every detection run in flight (with what it started) and
    // makes every later one give nothing at once, so a detection still under way on a worker
    // thread ends promptly. There is no way back.
    static void abortAll();

    // The adapter whose name is exactly the path's last component.
    static std::optional<AdapterType> adapterType(const QString &executablePath);
    static std::optional<Version> parseVersion(const QString &text);
    static bool meetsMinimumVersion(const QString &command, const std::optional<QString> &version);
    static QString displayName(const QString &command);

    // Building blocks of detect().
    static std::optional<QString> findViaLoginShell(const QString &command, const Context &context);
    static std::optional<QString> findOnSearchPath(const QString &command, const Context &context);
    static std::optional<QString> findInFallbackPaths(const QString &command, const Context &context);
    static std::optional<QString> readVersion(const QString &executablePath, const QStringList &versionArgs,
        const Context &context = Context::system());
    static QCoro::Task<std::optional<QString>> readVersionAsync(
        QString executablePath, QStringList versionArgs, Context context = Context::system());
    // Runs the program with standard input on the null device and returns its trimmed standard
    // output; nothing when it cannot start, outlives `limit`, prints nothing or prints text
    // that is not UTF-8.
    static std::optional<QString> runCapturingOutput(
        const QString &program, const QStringList &arguments, std::chrono::milliseconds limit);
};
