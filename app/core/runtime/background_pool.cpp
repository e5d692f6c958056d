#include "core/runtime/background_pool.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace {
// Made with the first job and kept for the process, as Qt keeps its global
// pool: a job may outlive any owner it could be given. The application's
// end waits for what still runs.
QThreadPool* makePool() {
  auto* pool = new QThreadPool;
  // Most jobs wait on files, devices or a pipeline rather than compute, and
  // some run for minutes: more threads than cores keep short jobs moving.
  pool->setMaxThreadCount(std::max(8, 2 * QThread::idealThreadCount()));
  // Jobs come in bursts (a start, a folder walk) with long quiet between:
  // an idle thread leaves after a second rather than Qt's thirty.
  pool->setExpiryTimeout(1000);
  qAddPostRoutine([] { backgroundPool().waitForDone(); });
  return pool;
}
}  // namespace

QThreadPool& backgroundPool() {
  static QThreadPool* const pool = makePool();
  return *pool;
}
