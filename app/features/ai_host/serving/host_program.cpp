/*
 * Runs one program as a child process and reports how it ended. The path is checked first, then
 * the child is started and its input closed, and the coroutine waits on one completer that the
 * finish signal, the clock timer and the caller's cancel action share. Whichever of them ends the
 * wait decides the result flags, and a child that did not finish by itself is stopped before the
 * result is returned. Output is either cut into lines while it arrives or read as a whole at the
 * end.
 */
#include "features/ai_host/serving/host_program.h"

#include "core/runtime/async.h"
#include "core/runtime/child_process.h"

#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringDecoder>

#include <memory>

namespace {

// Splits one stream into lines as its bytes come; the rest is handed over at the end.
class HostProgramLines {
public:
  explicit HostProgramLines(std::function<void(const QString&)> onLine) : m_onLine(std::move(onLine)) {}
  void add(const QByteArray& bytes) {
    // The decoder keeps its state between calls, so a UTF-8 character split over two reads still
    // comes out whole.
    m_pending += m_decoder.decode(bytes);
    qsizetype at = 0;
    while (true) {
      const qsizetype end = m_pending.indexOf(u'\n', at);
      if (end < 0) break;
      // With "a\r\nb" pending, "a" is handed over and "b" stays until its line break or finish()
      // comes.
      QString line = m_pending.mid(at, end - at);
      if (line.endsWith(u'\r')) line.chop(1);
      at = end + 1;
      m_onLine(line);
    }
    m_pending.remove(0, at);
  }
  void finish() {
    if (!m_pending.isEmpty()) m_onLine(std::exchange(m_pending, QString()));
  }

private:
  std::function<void(const QString&)> m_onLine;
  QStringDecoder m_decoder{QStringDecoder::Utf8};
  QString m_pending;
};

}  // namespace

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
  // Trimmed as in isSafeExecutable, so the path that was checked is the one started.
  QStringList argv{QFileInfo(call.program.trimmed()).absoluteFilePath()};
  argv << call.arguments;
  const bool started = co_await child->startAsync(argv);
  if (!started) {
    out.error = child->errorString();
    co_return out;
  }
  out.started = true;
  out.pid = child->pid();
  // A program that reads its standard input gets end of file here instead of waiting for data.
  child->closeWriteChannel();

  enum class End { finished, timedOut, cancelled };
  Completer<End> ended;
  // The connections end with this object, so no handler is called after the run's locals are gone.
  QObject context;
  std::unique_ptr<HostProgramLines> outLines, errLines;
  if (call.onLine) {
    outLines = std::make_unique<HostProgramLines>(call.onLine);
    errLines = std::make_unique<HostProgramLines>(call.onLine);
    ChildProcess* raw = child.get();
    QObject::connect(&raw->process(), &QProcess::readyReadStandardOutput, &context,
                     [raw, lines = outLines.get()] { lines->add(raw->readAllStandardOutput()); });
    QObject::connect(&raw->process(), &QProcess::readyReadStandardError, &context,
                     [raw, lines = errLines.get()] { lines->add(raw->readAllStandardError()); });
  }
  QObject::connect(&child->process(), &QProcess::finished, &context, [ended]() mutable { ended.complete(End::finished); });
  ClockTimer limit = Clock::instance().startTimer(call.timeout, false, &context,
                                                  [ended]() mutable { ended.complete(End::timedOut); });
  if (cancel) cancel->m_action = [ended]() mutable { ended.complete(End::cancelled); };
  // A child that ended before the connection above was made has already sent its signal; without
  // this check the wait would last until the time-out.
  if (!child->isRunning()) ended.complete(End::finished);
  const End end = co_await ended.future();
  limit.cancel();
  // From here on a late cancel() finds no action and does nothing.
  if (cancel) cancel->m_action = {};
  if (end != End::finished) {
    out.timedOut = end == End::timedOut;
    out.cancelled = end == End::cancelled;
    child->setStopTimeout(Millis(1000));
    co_await child->stopAsync();
    out.exitCode = -1;
  } else {
    // After a crash the exit code has no meaning, so -1 stands in for it.
    out.exitCode = child->process().exitStatus() == QProcess::CrashExit ? -1 : child->process().exitCode();
  }
  if (call.onLine) {
    // Takes the bytes no signal has delivered yet; finish() must come after, or an unended last
    // line would lose its tail.
    outLines->add(child->readAllStandardOutput());
    errLines->add(child->readAllStandardError());
    outLines->finish();
    errLines->finish();
    co_return out;
  }
  out.output = child->readAllStandardOutput();
  out.errorOutput = child->readAllStandardError();
  co_return out;
}
