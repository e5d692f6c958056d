#include "core/runtime/child_process.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <memory>
#include <utility>

#if defined(Q_OS_LINUX)
#include <sys/prctl.h>
#include <csignal>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

// After SIGKILL only an uninterruptible wait in the kernel keeps a child.
constexpr Millis kKillWait{std::chrono::seconds(5)};

int msecs(Millis d) { return static_cast<int>(std::max<Millis::rep>(d.count(), 0)); }

// Resumes the awaiting coroutine from the event loop once the process is in
// none of `states`, is destroyed, or `timeout` has passed. Resuming from the
// event loop rather than inside QProcess's own signal lets the coroutine
// delete the process as soon as it continues.
class StateWait {
public:
  StateWait(QProcess* process, QList<QProcess::ProcessState> states, Millis timeout)
      : m_state(std::make_unique<State>(process, std::move(states), timeout)) {}

  bool await_ready() const noexcept { return m_state->settled(); }
  void await_suspend(std::coroutine_handle<> awaiting) { m_state->suspend(awaiting); }
  void await_resume() const noexcept {}

private:
  // Kept in one place while the awaiter itself may be moved.
  struct State {
    State(QProcess* process, QList<QProcess::ProcessState> states, Millis timeout)
        : process(process), states(std::move(states)), timeout(timeout) {}

    bool settled() const { return !process || !states.contains(process->state()); }
    void suspend(std::coroutine_handle<> handle) {
      awaiting = handle;
      QObject::connect(process.data(), &QProcess::stateChanged, &context, [this](QProcess::ProcessState now) {
        if (!states.contains(now)) wake();
      });
      QObject::connect(process.data(), &QObject::destroyed, &context, [this] { wake(); });
      timer.setSingleShot(true);
      QObject::connect(&timer, &QTimer::timeout, &context, [this] { wake(); });
      timer.start(msecs(timeout));
    }
    void wake() {
      if (!awaiting) return;
      timer.stop();
      QObject::disconnect(&timer, nullptr, &context, nullptr);
      if (process) QObject::disconnect(process.data(), nullptr, &context, nullptr);
      QTimer::singleShot(0, [handle = std::exchange(awaiting, {})] { handle.resume(); });
    }

    QPointer<QProcess> process;
    QList<QProcess::ProcessState> states;
    Millis timeout;
    QObject context;
    QTimer timer;
    std::coroutine_handle<> awaiting;
  };
  std::unique_ptr<State> m_state;
};

#if defined(Q_OS_WIN)
// One job for every child; its handle is never closed, so the system closes
// it when this process ends, and with it every process in the job.
HANDLE childJob() {
  static const HANDLE job = [] {
    HANDLE h = ::CreateJobObjectW(nullptr, nullptr);
    if (!h) return HANDLE{};
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(h, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      ::CloseHandle(h);
      return HANDLE{};
    }
    return h;
  }();
  return job;
}

// Best effort: a child that starts a program of its own before it joins
// leaves that one outside the job.
void joinChildJob(const QProcess& process) {
  const HANDLE job = childJob();
  if (!job || process.processId() <= 0) return;
  const HANDLE child = ::OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(process.processId()));
  if (!child) return;
  ::AssignProcessToJobObject(job, child);
  ::CloseHandle(child);
}
#endif

}  // namespace

ChildProcess::ChildProcess() = default;

ChildProcess::~ChildProcess() { stop(); }

void ChildProcess::begin(const QStringList& argv) {
  stop();
#if defined(Q_OS_LINUX)
  const pid_t parent = ::getpid();
  m_process.setChildProcessModifier([parent] {
    // In the child between fork and exec: async-signal-safe calls only. When
    // the parent died before the death signal was armed, nobody would send it.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
  });
#endif
  m_process.start(argv.value(0), argv.mid(1));
#if defined(Q_OS_WIN)
  joinChildJob(m_process);
#endif
}

bool ChildProcess::start(const QStringList& argv, Millis timeout) {
  begin(argv);
  const bool running = m_process.waitForStarted(msecs(timeout));
  if (!running) stop();
  return running;
}

QCoro::Task<bool> ChildProcess::startAsync(QStringList argv, Millis timeout) {
  begin(argv);
  QPointer<QProcess> process(&m_process);
  const QList<QProcess::ProcessState> starting{QProcess::Starting};
  co_await StateWait(process.data(), starting, timeout);
  if (!process) co_return false;
  const bool running = process->state() == QProcess::Running;
  if (!running) stop();
  co_return running;
}

bool ChildProcess::waitForFinished(Millis timeout) {
  return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(msecs(timeout));
}

QCoro::Task<bool> ChildProcess::waitForFinishedAsync(Millis timeout) {
  if (m_process.state() == QProcess::NotRunning) co_return true;
  QPointer<QProcess> process(&m_process);
  const QList<QProcess::ProcessState> alive{QProcess::Starting, QProcess::Running};
  co_await StateWait(process.data(), alive, timeout);
  co_return !process || process->state() == QProcess::NotRunning;
}

void ChildProcess::stop() {
  if (m_process.state() == QProcess::NotRunning) return;
  m_process.terminate();
  if (m_process.waitForFinished(msecs(m_stopTimeout))) return;
  m_process.kill();
  m_process.waitForFinished(msecs(kKillWait));
}

QCoro::Task<> ChildProcess::stopAsync() {
  if (m_process.state() == QProcess::NotRunning) co_return;
  QPointer<QProcess> process(&m_process);
  const Millis grace = m_stopTimeout;
  const QList<QProcess::ProcessState> alive{QProcess::Starting, QProcess::Running};
  process->terminate();
  co_await StateWait(process.data(), alive, grace);
  if (!process || process->state() == QProcess::NotRunning) co_return;
  process->kill();
  co_await StateWait(process.data(), alive, kKillWait);
}

ChildProcess::Result ChildProcess::run(const QStringList& argv, Millis timeout, const QString& workingDirectory) {
  QElapsedTimer clock;
  clock.start();
  ChildProcess child;
  if (!workingDirectory.isEmpty()) child.setWorkingDirectory(workingDirectory);
  Result result;
  result.started = child.start(argv, timeout);
  if (!result.started) {
    result.error = child.errorString();
    return result;
  }
  QProcess& p = child.m_process;
  result.finished = p.state() == QProcess::NotRunning || p.waitForFinished(msecs(timeout - Millis(clock.elapsed())));
  if (result.finished) {
    result.crashed = p.exitStatus() == QProcess::CrashExit;
    result.exitCode = p.exitCode();
  } else {
    result.error = QStringLiteral("still running after %1 ms").arg(timeout.count());
    child.stop();
  }
  result.output = p.readAllStandardOutput();
  result.errorOutput = p.readAllStandardError();
  return result;
}

QString ChildProcess::Result::describe() const {
  QStringList parts;
  if (!error.isEmpty()) parts << error;
  if (started && finished)
    parts << (crashed ? QStringLiteral("ended by signal %1") : QStringLiteral("exit code %1")).arg(exitCode);
  for (const QByteArray* text : {&output, &errorOutput})
    if (!text->trimmed().isEmpty()) parts << QString::fromLocal8Bit(text->trimmed());
  return parts.join(QStringLiteral(": "));
}
