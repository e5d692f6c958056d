/*
 * Starts a program in a new process group that the kernel kills when its parent dies, and uses
 * this to run the test binary again with one disabled test selected. The helper's output collects
 * in a buffer that waitForLine both fills and reads forward through, so successive waits find
 * successive lines.
 */
#include "processes/helper_process.h"

#include "processes/process_table.h"

#include <QCoreApplication>
#include <QStringList>

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

void startInOwnGroup(QProcess& process, const QString& program, const QStringList& arguments) {
  // Runs in the child between fork and exec, so just plain system calls belong here; the group and
  // the death signal both outlast the exec.
  process.setChildProcessModifier([] {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  });
  process.start(program, arguments);
}

HelperProcess::HelperProcess(const QString& test, const QProcessEnvironment& environment) {
  m_process.setProcessEnvironment(environment);
  m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  startInOwnGroup(m_process, QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + test});
  m_process.waitForStarted(10000);
}

HelperProcess::~HelperProcess() {
  if (m_process.state() == QProcess::NotRunning) return;
  m_process.kill();
  m_process.waitForFinished(5000);
}

std::optional<QString> HelperProcess::waitForLine(const QString& prefix, Millis timeout) {
  std::optional<QString> found;
  ProcessTable::waitFor(
      [&] {
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        while (!found) {
          const qsizetype end = m_output.indexOf(u'\n', m_read);
          // An unfinished line stays unread until its newline arrives.
          if (end < 0) break;
          const QString line = m_output.mid(m_read, end - m_read);
          // Lines that do not match are passed for good; a later wait cannot find them.
          m_read = end + 1;
          if (line.startsWith(prefix)) found = line.mid(prefix.size());
        }
        return found || m_process.state() == QProcess::NotRunning;
      },
      timeout);
  return found;
}
