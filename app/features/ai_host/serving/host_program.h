#pragma once

// One run of a program the AI host serves with (an agent, a speech program,
// ffmpeg, an installer): started from its absolute path with an argument
// list, never through a shell, in a working folder the caller owns, with
// the app's environment. Its wait follows the app Clock: at the time-out or
// on cancel it is asked to end, then killed, and the run returns only once
// it is gone, so the caller may remove its folder right after.

#include "core/runtime/clock.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <utility>

struct HostProgramCall {
  QString program;
  QStringList arguments;
  QString workingFolder;
  Millis timeout{60000};
  // When set, every line either stream prints (UTF-8, without its line
  // break) is handed over as it arrives, and the result's outputs stay empty.
  std::function<void(const QString& line)> onLine{};
};

struct HostProgramResult {
  bool started = false;
  bool timedOut = false;
  bool cancelled = false;
  int exitCode = -1;
  qint64 pid = 0;
  QByteArray output;
  QByteArray errorOutput;
  QString error;  // why it did not start
  bool succeeded() const { return started && !timedOut && !cancelled && exitCode == 0; }
};

// Ends a running program early; does nothing once it has ended.
class HostProgramCancel {
public:
  void cancel() const {
    if (m_action) m_action();
  }
  std::function<void()> m_action;
};

namespace HostProgram {
// True for a trimmed, absolute path of an existing file (a folder is none).
bool isSafeExecutable(const QString& path);
// `cancel`, when given, receives the action that ends this run.
QCoro::Task<HostProgramResult> run(HostProgramCall call, std::shared_ptr<HostProgramCancel> cancel);
inline QCoro::Task<HostProgramResult> run(HostProgramCall call) {
  std::shared_ptr<HostProgramCancel> none;
  return run(std::move(call), std::move(none));
}
}  // namespace HostProgram
