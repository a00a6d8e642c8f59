/*
 * Carries POSIX signals to the event loop through a socket pair. The handler writes one byte per
 * signal into one end, and a socket notifier on the other end runs `drain`, which emits `received`
 * for each byte. The descriptors and previous handlers are process globals, which is why only one
 * bridge is active at a time.
 */
#include "platform/SignalBridge.h"

#include "common/Logging.h"

#include <QHash>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

COLLOQUIN_LOG(lcSignalBridge, "SignalBridge")

namespace {

// These are globals because the C handler cannot reach the object; -1 means no bridge is
// installed.
int g_fds[2] = {-1, -1};
QHash<int, struct sigaction> g_previous;

extern "C" void onSignal(int number)
{
    // errno is saved and restored so the interrupted code does not see a value changed by write.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // Non-blocking: when the pipe is full the event loop already has work queued.
    [[maybe_unused]] const ssize_t written = ::write(g_fds[0], &byte, 1);
    errno = saved;
}

} // namespace

QList<int> SignalBridge::quitSignals()
{
    return {SIGTERM, SIGINT, SIGHUP};
}

SignalBridge::SignalBridge(QList<int> signalNumbers, QObject *parent)
    : QObject(parent)
    , m_signals(std::move(signalNumbers))
{
    // A second bridge leaves the installed handlers alone and stays inactive with no signals.
    if (g_fds[0] != -1) {
        qCWarning(lcSignalBridge) << "A signal bridge is already installed";
        m_signals.clear();
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_fds) != 0) {
        qCWarning(lcSignalBridge) << "Cannot create the signal pipe:" << std::strerror(errno);
        g_fds[0] = g_fds[1] = -1;
        m_signals.clear();
        return;
    }
    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalBridge::drain);

    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : std::as_const(m_signals)) {
        struct sigaction previous
        {
        };
        // Only signals whose handler was actually replaced are recorded, so the destructor
        // restores exactly those.
        if (::sigaction(number, &action, &previous) == 0)
            g_previous.insert(number, previous);
    }
}

SignalBridge::~SignalBridge()
{
    if (!m_notifier)
        return;
    for (auto it = g_previous.cbegin(); it != g_previous.cend(); ++it)
        ::sigaction(it.key(), &it.value(), nullptr);
    g_previous.clear();
    delete m_notifier;
    ::close(g_fds[0]);
    ::close(g_fds[1]);
    g_fds[0] = g_fds[1] = -1;
}

void SignalBridge::drain()
{
    unsigned char bytes[16];
    ssize_t count = 0;
    // Reads until read returns 0 or -1 (EAGAIN once the non-blocking end is empty), so one
    // activation handles every queued byte.
    while ((count = ::read(g_fds[1], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            qCInfo(lcSignalBridge) << "Received signal" << int(bytes[i]);
            Q_EMIT received(int(bytes[i]));
        }
    }
}
