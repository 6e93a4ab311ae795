/*
 * Carries Unix signals into Qt's event loop through a socket pair. The handler writes one byte,
 * the notifier wakes readPending, and that emits quitRequested for each byte read. The pair is
 * global because a signal handler receives no object pointer; an instance built while it exists
 * stays inert.
 */
#include "host/quit_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace host {

namespace {

int g_fds[2] = {-1, -1}; // [0] written by the handlers, [1] read by the event loop
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int signal)
{
    // The interrupted code may be about to read errno, which write() can overwrite.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full pair means a quit is already on its way; nothing is lost by dropping this one.
    [[maybe_unused]] const auto written = ::write(g_fds[0], &byte, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent)
{
    if (g_fds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_fds) != 0)
        return;
    ::fcntl(g_fds[0], F_SETFL, ::fcntl(g_fds[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(g_fds[1], F_SETFL, ::fcntl(g_fds[1], F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPending);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    m_installed = true;
    // sigaction stands left of the && so that it still runs for the remaining signals after one
    // has failed.
    for (const int s : kSignals)
        m_installed = ::sigaction(s, &action, nullptr) == 0 && m_installed;
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier)
        return; // another instance owns the pair
    // Default handling returns before the descriptors close, so onSignal is no longer installed
    // when they become invalid.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int s : kSignals)
        ::sigaction(s, &action, nullptr);
    delete m_notifier;
    ::close(g_fds[0]);
    ::close(g_fds[1]);
    g_fds[0] = g_fds[1] = -1;
}

void QuitSignals::readPending()
{
    unsigned char bytes[16];
    // A failed read gives -1 and the loop emits nothing; beyond 16 bytes, the rest makes the
    // notifier fire again.
    const auto n = ::read(g_fds[1], bytes, sizeof bytes);
    for (ssize_t i = 0; i < n; ++i)
        emit quitRequested(bytes[i]);
}

} // namespace host

#include "moc_quit_signals.cpp"
