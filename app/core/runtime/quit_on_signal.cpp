/*
 * Moves a quit request from the context it arrives in to the UI thread, where g_onSignal can run
 * ordinary code. On Unix the handler writes a byte to g_pipe, and the notifier empties the pipe
 * and calls deliver(); on Windows the console's thread queues deliver() instead. The state is
 * global because a signal handler is given no context pointer. Setup goes pipe, notifier,
 * handlers; teardown goes the other way.
 */
#include "core/runtime/quit_on_signal.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <functional>
#include <iterator>
#include <utility>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#elif defined(Q_OS_WIN)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <cstdlib>
#endif

namespace {

// What the installed QuitOnSignal does on the UI thread; empty when none is.
std::function<void()> g_onSignal;

void deliver() {
  if (!g_onSignal) return;
  // quit() outside a running event loop is lost (during start-up, say):
  // hold the request until the loop runs.
  if (QThread::currentThread()->loopLevel() == 0) {
    QTimer::singleShot(0, QCoreApplication::instance(), deliver);
    return;
  }
  g_onSignal();
}

#if defined(Q_OS_UNIX)
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction g_previous[std::size(kSignals)];
int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_received = 0;

void onQuitSignal(int signal) {
  // _exit skips destructors and exit handlers, which a signal handler could not run. The status
  // follows the shell's convention: SIGTERM is 15, so 143.
  if (g_received) ::_exit(128 + signal);
  g_received = 1;
  // write() may change errno, and the interrupted code may be just about to read its own.
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

bool openPipe() {
  if (::pipe(g_pipe) != 0) return false;
  for (const int fd : g_pipe) {
    // Child programs must not inherit it, and neither end may block.
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  return true;
}
#elif defined(Q_OS_WIN)
std::atomic<int> g_events{0};

BOOL WINAPI onConsoleEvent(DWORD) {
  if (g_events.fetch_add(1) > 0) ::_exit(130);
  // This runs on a thread of its own: hand the event to the UI thread.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] { deliver(); }, Qt::QueuedConnection);
  return TRUE;
}
#endif

}  // namespace

QuitOnSignal::QuitOnSignal(std::function<void()> onSignal) {
  g_onSignal = onSignal ? std::move(onSignal) : [] { QCoreApplication::quit(); };
#if defined(Q_OS_UNIX)
  g_received = 0;
  if (!openPipe()) {
    qWarning("QuitOnSignal: no pipe; SIGTERM, SIGINT and SIGHUP end the process without clean-up");
    return;
  }
  m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
  QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [] {
    char bytes[16];
    // The read end does not block, so the loop ends once the pipe is empty. Bytes left behind
    // would make the notifier fire again.
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    deliver();
  });
  struct sigaction action {};
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  // Holds the other quit signals back while the handler runs, so none can come between its test
  // and its set of g_received.
  for (const int s : kSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &g_previous[i]);
#elif defined(Q_OS_WIN)
  ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#endif
}

QuitOnSignal::~QuitOnSignal() {
#if defined(Q_OS_UNIX)
  if (m_notifier) {
    // The old handlers return before the pipe closes, so onQuitSignal cannot write to a closed
    // descriptor.
    for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
    m_notifier.reset();
    for (int& fd : g_pipe) {
      ::close(fd);
      fd = -1;
    }
  }
#elif defined(Q_OS_WIN)
  ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
#endif
  g_onSignal = {};
}
