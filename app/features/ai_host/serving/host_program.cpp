#include "features/ai_host/serving/host_program.h"

#include "core/runtime/async.h"
#include "core/runtime/child_process.h"

#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>

bool HostProgram::isSafeExecutable(const QString& path) {
  const QString trimmed = path.trimmed();
  if (trimmed.isEmpty()) return false;
  const QFileInfo info(trimmed);
  return info.isAbsolute() && info.isFile();
}

QCoro::Task<HostProgramResult> HostProgram::run(HostProgramCall call, std::shared_ptr<HostProgramCancel> cancel) {
  HostProgramResult out;
  if (!isSafeExecutable(call.program)) {
    out.error = QStringLiteral("refusing to start non-absolute/nonexistent binary: \"%1\"").arg(call.program);
    co_return out;
  }
  auto child = std::make_unique<ChildProcess>();
  if (!call.workingFolder.isEmpty()) child->setWorkingDirectory(call.workingFolder);
  child->setEnvironment(QProcessEnvironment::systemEnvironment());
  child->setChannelMode(QProcess::SeparateChannels);
  QStringList argv{QFileInfo(call.program.trimmed()).absoluteFilePath()};
  argv << call.arguments;
  const bool started = co_await child->startAsync(argv);
  if (!started) {
    out.error = child->errorString();
    co_return out;
  }
  out.started = true;
  out.pid = child->pid();
  child->closeWriteChannel();

  enum class End { finished, timedOut, cancelled };
  Completer<End> ended;
  QObject context;
  QObject::connect(&child->process(), &QProcess::finished, &context, [ended]() mutable { ended.complete(End::finished); });
  ClockTimer limit = Clock::instance().startTimer(call.timeout, false, &context,
                                                  [ended]() mutable { ended.complete(End::timedOut); });
  if (cancel) cancel->m_action = [ended]() mutable { ended.complete(End::cancelled); };
  if (!child->isRunning()) ended.complete(End::finished);
  const End end = co_await ended.future();
  limit.cancel();
  if (cancel) cancel->m_action = {};
  if (end != End::finished) {
    out.timedOut = end == End::timedOut;
    out.cancelled = end == End::cancelled;
    child->setStopTimeout(Millis(1000));
    co_await child->stopAsync();
    out.exitCode = -1;
  } else {
    out.exitCode = child->process().exitStatus() == QProcess::CrashExit ? -1 : child->process().exitCode();
  }
  out.output = child->readAllStandardOutput();
  out.errorOutput = child->readAllStandardError();
  co_return out;
}
