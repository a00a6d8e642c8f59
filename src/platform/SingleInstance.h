#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// Keeps one running Colloquin per user. The first launch holds a lock file and listens on a
// local socket in a private folder; a later launch hands its arguments (a colloquin:// link
// among them) and its window-activation token to the first, waits for the acknowledgement and
// ends, so the database is never opened twice.
//
// Wire format, both ways: a 4-byte big-endian length, then that many bytes. A launch sends a
// compact JSON object {"arguments": [...], "activationToken": "..."}; the running instance
// answers the one byte 'A' once it has read the whole message. Messages above kMaxMessageBytes
// are refused without an answer.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxMessageBytes = 64 * 1024;
    static constexpr int kDefaultTimeoutMs = 2000;

    struct Message
    {
        QStringList arguments;
        // XDG_ACTIVATION_TOKEN (Wayland) or DESKTOP_STARTUP_ID (X11) of the launch; may be empty.
        QString activationToken;
    };

    enum class Outcome {
        Primary, // this process is the running instance and now listens
        HandedOver, // another instance has the message; this process should exit 0
        NoAnswer, // another instance holds the lock but did not acknowledge in time
    };

    // `folder` is made private (0700) when needed; normally defaultFolder().
    explicit SingleInstance(QString folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR/colloquin, else the application data folder.
    static QString defaultFolder();
    // The message of this process: its arguments without the program, and its activation token.
    static Message currentLaunch(const QStringList &arguments);

    // Becomes the running instance, or hands `message` over to the one that runs. Blocks at
    // most `timeoutMs` (meant for start-up, before the event loop runs). A folder that cannot be
    // made private leaves the guard off: this process runs as Primary and error() says why.
    Outcome claim(const Message &message, int timeoutMs = kDefaultTimeoutMs);

    QString socketPath() const;
    QString error() const { return m_error; }

    static QByteArray encode(const Message &message);

Q_SIGNALS:
    // A later launch's message, on the thread of this object.
    void messageReceived(const SingleInstance::Message &message);

private:
    Outcome handOver(const Message &message, int timeoutMs);
    bool listen();
    void acceptConnection();
    void readFrom(QLocalSocket *socket);

    QString m_folder;
    QString m_error;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};
