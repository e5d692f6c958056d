#pragma once

// A program this process starts and that ends with it. It is started from an
// argument list, never through a shell. On Linux the kernel sends it SIGKILL
// when this process dies, even by SIGKILL (start it from the UI thread: the
// signal follows the thread that started it): a child that ignores or
// blocks SIGTERM cannot outlive us, and nobody is left to wait for a clean
// stop anyway. On Windows it joins a job object that ends its members when
// this process goes.
//
// stop() asks the program to end (SIGTERM), waits a bounded time, then kills
// it and reaps it; the destructor stops. The owner of a ChildProcess is the
// service that needs the program, and the program lives no longer than it.
// The times here are real time: a child does not follow the fake clock.

#include "core/runtime/clock.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>

class ChildProcess {
public:
  static constexpr Millis kDefaultStartTimeout{std::chrono::seconds(10)};
  static constexpr Millis kDefaultStopTimeout{std::chrono::seconds(2)};

  ChildProcess();
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Before start.
  void setWorkingDirectory(const QString& directory) { m_process.setWorkingDirectory(directory); }
  void setEnvironment(const QProcessEnvironment& environment) { m_process.setProcessEnvironment(environment); }
  void setChannelMode(QProcess::ProcessChannelMode mode) { m_process.setProcessChannelMode(mode); }
  // How long stop() waits after SIGTERM before it kills.
  void setStopTimeout(Millis timeout) { m_stopTimeout = timeout; }

  // Runs argv[0] (looked up in PATH when it has no folder) with the rest as
  // its arguments. True once it runs; false when it could not be started
  // within `timeout` (errorString() says why). A running child is stopped first.
  bool start(const QStringList& argv, Millis timeout = kDefaultStartTimeout);
  // The same without blocking the event loop.
  QCoro::Task<bool> startAsync(QStringList argv, Millis timeout = kDefaultStartTimeout);

  // Ends the child: SIGTERM, up to the stop timeout, then SIGKILL; returns
  // once it is reaped. Nothing happens when it is not running.
  void stop();
  // The same without blocking the event loop.
  QCoro::Task<> stopAsync();
  // Asks the child to end (SIGTERM) and returns at once.
  void terminate() { m_process.terminate(); }

  bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
  qint64 pid() const { return m_process.processId(); }
  QString errorString() const { return m_process.errorString(); }
  // Its state, exit status and signals, to look at: it is started, changed
  // and ended only through this class.
  const QProcess& process() const { return m_process; }
  // What it printed (both channels when merged) since the last read.
  QByteArray readAll() { return m_process.readAll(); }
  QByteArray readAllStandardOutput() { return m_process.readAllStandardOutput(); }
  QByteArray readAllStandardError() { return m_process.readAllStandardError(); }
  // Its standard input: what is written goes to it in order; once closed,
  // it reads the end of the input after what was written.
  qint64 write(const QByteArray& bytes) { return m_process.write(bytes); }
  void closeWriteChannel() { m_process.closeWriteChannel(); }
  // Waits up to `timeout` for it to end on its own; true when it has.
  bool waitForFinished(Millis timeout);
  // The same without blocking the event loop.
  QCoro::Task<bool> waitForFinishedAsync(Millis timeout);

  // A short run to its end: output and exit code. A child still running
  // after `timeout` is stopped and counts as not finished.
  struct Result {
    bool started = false;
    bool finished = false;
    bool crashed = false;  // ended by a signal
    int exitCode = -1;     // the signal's number when it crashed
    QByteArray output;       // standard output
    QByteArray errorOutput;  // standard error
    QString error;           // why it did not start or finish

    bool succeeded() const { return started && finished && !crashed && exitCode == 0; }
    // The error and both outputs, for a failure message.
    QString describe() const;
  };
  static Result run(const QStringList& argv, Millis timeout, const QString& workingDirectory = {});

private:
  void begin(const QStringList& argv);
  QCoro::Task<bool> waitUntilNotRunning(Millis timeout);

  QProcess m_process;
  Millis m_stopTimeout = kDefaultStopTimeout;
};
