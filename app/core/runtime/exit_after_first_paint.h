#pragma once

// For the start-up benchmarks: leaves the process as soon as a widget it
// filters has finished a paint, ahead of any work queued meanwhile and
// without the teardown, which are no part of a start-to-first-frame figure.
// Before leaving it prints the process's resident memory and thread count on
// one line of standard output ("start-figures rss_kib=N threads=N"), read at
// that very moment, for the benchmark to compare.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <cstdio>
#include <cstdlib>
#include <cstring>

class ExitAfterFirstPaint final : public QObject {
public:
  using QObject::QObject;

  bool event(QEvent* event) override {
    if (event->type() == kLeave) {
      printFigures();
      std::_Exit(0);
    }
    return QObject::event(event);
  }

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // Posted events wait until the paint under way is done.
    if (event->type() == QEvent::Paint && !m_leaving) {
      m_leaving = true;
      QCoreApplication::postEvent(this, new QEvent(kLeave), Qt::HighEventPriority);
    }
    return false;
  }

private:
  static void printFigures() {
    long rssKib = -1;
    long threads = -1;
#ifdef __linux__
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
      char line[256];
      while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) rssKib = std::strtol(line + 6, nullptr, 10);
        if (std::strncmp(line, "Threads:", 8) == 0) threads = std::strtol(line + 8, nullptr, 10);
      }
      std::fclose(status);
    }
#endif
    std::printf("start-figures rss_kib=%ld threads=%ld\n", rssKib, threads);
    std::fflush(stdout);
  }

  static constexpr QEvent::Type kLeave = QEvent::Type(QEvent::User + 1);
  bool m_leaving = false;
};
