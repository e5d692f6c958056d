#pragma once

// Turns SIGTERM, SIGINT and SIGHUP into an orderly end: the event loop calls
// `onSignal` (by default it quits the application), so the program leaves
// main() and every destructor runs, stopping the child programs and removing
// temporary folders. The signal handler itself only writes a byte to a pipe
// that the event loop watches. A second signal while shutting down ends the
// process at once. On Windows the console's Ctrl+C, Ctrl+Break and close
// events do the same.
//
// One per process, made after the application object and kept until main()
// returns.

#include <QtGlobal>

#include <functional>
#include <memory>

class QSocketNotifier;

class QuitOnSignal {
public:
  explicit QuitOnSignal(std::function<void()> onSignal = {});
  ~QuitOnSignal();
  QuitOnSignal(const QuitOnSignal&) = delete;
  QuitOnSignal& operator=(const QuitOnSignal&) = delete;

private:
  std::unique_ptr<QSocketNotifier> m_notifier;
};
