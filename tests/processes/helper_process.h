#pragma once

// This test binary started again to play one part in a test: it runs one
// disabled test of the binary (the part), which prints lines the test waits
// for. The part runs in a process group of its own and dies with the test.

#include "core/runtime/clock.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <chrono>
#include <optional>

class HelperProcess {
public:
  // `test` is "Suite.DISABLED_Name".
  explicit HelperProcess(const QString& test, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // Waits for a line starting with `prefix` on its standard output and
  // returns the rest of it; nothing when none came in `timeout`.
  std::optional<QString> waitForLine(const QString& prefix, Millis timeout = std::chrono::seconds(60));
  qint64 pid() const { return m_process.processId(); }
  QProcess& process() { return m_process; }
  // What it printed so far, for failure messages.
  QString output() const { return m_output; }

private:
  QProcess m_process;
  QString m_output;
  qsizetype m_read = 0;
};

// Starts a program the way HelperProcess starts its part: in a process group
// of its own (the group's id is its pid), killed when the test dies.
void startInOwnGroup(QProcess& process, const QString& program, const QStringList& arguments);
