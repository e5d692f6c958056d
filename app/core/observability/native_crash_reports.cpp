#include "core/observability/native_crash_reports.h"

#include "core/config/app_paths.h"
#include "core/observability/crash_reporter.h"
#include "core/runtime/private_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstring>
#include <optional>

#ifndef _WIN32
#include <csignal>
#include <execinfo.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>
#endif

namespace {

constexpr qint64 kReportBytes = 256 * 1024;

struct NativeSignal {
  int number;
  const char* name;
  const char* description;
};

#ifndef _WIN32
constexpr NativeSignal kNativeSignals[] = {
    {SIGSEGV, "SIGSEGV", "Segmentation fault"},
    {SIGABRT, "SIGABRT", "Aborted"},
    {SIGBUS, "SIGBUS", "Bus error"},
    {SIGFPE, "SIGFPE", "Arithmetic exception"},
    {SIGILL, "SIGILL", "Illegal instruction"},
};

// Everything the handler touches is ready before it can run: no allocation,
// no locks, no formatting library inside it.
char nativeReportPath[4096];
char nativeRelease[256];
bool nativeInstalled = false;

void nativeWrite(int fd, const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = write(fd, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

void nativeWriteNumber(int fd, unsigned long long value, unsigned base) {
  char digits[32];
  int at = 31;
  digits[at] = '\0';
  do {
    digits[--at] = "0123456789abcdef"[value % base];
    value /= base;
  } while (value > 0 && at > 0);
  nativeWrite(fd, digits + at);
}

void nativeCrashHandler(int number, siginfo_t* info, void*) {
  const int fd = open(nativeReportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    const NativeSignal* found = nullptr;
    for (const NativeSignal& s : kNativeSignals)
      if (s.number == number) found = &s;
    nativeWrite(fd, "signal: ");
    nativeWrite(fd, found ? found->name : "signal");
    nativeWrite(fd, "\ntime: ");
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    nativeWriteNumber(fd, static_cast<unsigned long long>(now.tv_sec) * 1000ULL + static_cast<unsigned long long>(now.tv_nsec / 1000000), 10);
    nativeWrite(fd, "\nrelease: ");
    nativeWrite(fd, nativeRelease);
    if (info && (number == SIGSEGV || number == SIGBUS)) {
      nativeWrite(fd, "\naddress: 0x");
      nativeWriteNumber(fd, reinterpret_cast<unsigned long long>(info->si_addr), 16);
    }
    nativeWrite(fd, "\nstack:\n");
    void* frames[64];
    const int depth = backtrace(frames, 64);
    backtrace_symbols_fd(frames, depth, fd);
    close(fd);
  }
  // The handler was reset on entry: the signal now ends the process as it
  // would have without us (a fault repeats at once, a raised one on return).
  raise(number);
}
#endif

struct NativeReport {
  QString signal;
  QString description;
  QDateTime time;
  QString release;
  QString address;
  QString stack;
};

std::optional<NativeReport> nativeRead(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QString text = QString::fromUtf8(file.read(kReportBytes));
  const qsizetype stackAt = text.indexOf(QLatin1String("\nstack:\n"));
  const QString head = stackAt >= 0 ? text.left(stackAt) : text;
  NativeReport report;
  for (const QString& line : head.split(u'\n')) {
    const qsizetype colon = line.indexOf(u':');
    if (colon <= 0) continue;
    const QString key = line.left(colon).trimmed();
    const QString value = line.mid(colon + 1).trimmed();
    if (key == u"signal") report.signal = value;
    else if (key == u"time") report.time = QDateTime::fromMSecsSinceEpoch(value.toLongLong(), Qt::UTC);
    else if (key == u"release") report.release = value;
    else if (key == u"address") report.address = value;
  }
  if (report.signal.isEmpty()) return std::nullopt;
#ifndef _WIN32
  for (const NativeSignal& s : kNativeSignals)
    if (report.signal == QLatin1String(s.name)) report.description = QString::fromLatin1(s.description);
#endif
  if (report.description.isEmpty()) report.description = QStringLiteral("Fatal signal");
  if (stackAt >= 0) report.stack = text.mid(stackAt + 8);
  return report;
}

}  // namespace

QString NativeCrashReports::folder() { return QDir(AppPaths::supportDir()).filePath(QStringLiteral("crash_reports")); }

void NativeCrashReports::installHandler(const QString& folder, const QString& release) {
#ifndef _WIN32
  if (!QDir().mkpath(folder)) return;
  PrivateFiles::tightenFolder(folder);
  const QString name = QStringLiteral("crash-%1-%2.report").arg(QDateTime::currentMSecsSinceEpoch()).arg(getpid());
  const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
  const QByteArray rel = release.toUtf8().left(sizeof(nativeRelease) - 1);
  if (path.size() >= static_cast<qsizetype>(sizeof(nativeReportPath))) return;
  std::memcpy(nativeReportPath, path.constData(), static_cast<size_t>(path.size()) + 1);
  std::memcpy(nativeRelease, rel.constData(), static_cast<size_t>(rel.size()));
  nativeRelease[rel.size()] = '\0';
  if (nativeInstalled) return;
  nativeInstalled = true;
  // The first backtrace loads the unwinder (and allocates doing so), which
  // the handler must not. Since glibc 2.34 a call for no frames loads it and
  // unwinds nothing; a frame of ours would read the app library's unwind
  // tables, about half a megabyte, which only a crash needs.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  constexpr int warmFrames = 0;
#else
  constexpr int warmFrames = 1;
#endif
  void* warm[1];
  (void)backtrace(warm, warmFrames);
  // A stack of its own, so an overflow of the main one is reported too. It
  // is never freed: the handler stays installed through the exit handlers,
  // and a signal raised there must not run on released memory.
  static char* const alternate = new char[256 * 1024];
  stack_t stack{};
  stack.ss_sp = alternate;
  stack.ss_size = 256 * 1024;
  (void)sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_sigaction = nativeCrashHandler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const NativeSignal& s : kNativeSignals) (void)sigaction(s.number, &action, nullptr);
#else
  (void)folder;
  (void)release;
#endif
}

int NativeCrashReports::sendPending(const QString& folder) {
  const QFileInfoList reports =
      QDir(folder).entryInfoList({QStringLiteral("*.report")}, QDir::Files | QDir::NoSymLinks, QDir::Time);
  // Newest first: what is beyond the few kept goes unsent.
  for (qsizetype i = keptReports; i < reports.size(); ++i) QFile::remove(reports[i].filePath());
  CrashReporter& reporter = CrashReporter::instance();
  if (!reporter.isEnabled()) return 0;
  int handed = 0;
  for (qsizetype i = 0; i < reports.size() && i < keptReports; ++i) {
    const QString path = reports[i].filePath();
    const std::optional<NativeReport> report = nativeRead(path);
    if (!report) {
      QFile::remove(path);  // unreadable: it would never go
      continue;
    }
    CrashEvent event;
    event.level = QStringLiteral("fatal");
    event.timestamp = report->time.isValid() ? report->time : reports[i].lastModified().toUTC();
    event.thrownError = report->description;
    event.exceptions << CrashException{report->signal, report->description, QStringLiteral("signalhandler"),
                                       report->stack, false};
    event.tags.insert(QStringLiteral("crash_signal"), report->signal);
    if (!report->release.isEmpty()) event.tags.insert(QStringLiteral("release"), report->release);
    if (!report->address.isEmpty()) event.extra.insert(QStringLiteral("faultAddress"), report->address);
    reporter.sendStored(std::move(event), [path] { QFile::remove(path); });
    ++handed;
  }
  return handed;
}
