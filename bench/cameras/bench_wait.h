#pragma once

// Waiting in a timed benchmark for the program to get somewhere: the event
// loop is turned until `done` holds, woken by each event as it comes, so the
// time measured is the program's own. (QTest::qWaitFor sleeps 10 ms between
// its looks, which adds up to 10 ms for each turn the program waits for a
// reply, a frame or a timer.)

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

namespace BenchWait {

template <typename Done>
bool until(Done done, int timeoutMs) {
  QElapsedTimer waited;
  waited.start();
  // Wakes the loop now and then for a state that no event announces.
  QTimer look;
  look.start(20);
  while (!done()) {
    if (waited.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

}  // namespace BenchWait
