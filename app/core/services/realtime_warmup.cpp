/*
 * Starts the direct-message hub connection in the background, throttled by a last-attempt time
 * that all callers share and resetForTests() clears.
 */
#include "core/services/realtime_warmup.h"

#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/shared/services/signalr/dms_signalr_service.h"

#include <QDebug>

namespace {
QCoro::Task<> warmDirectMessages() {
  try {
    co_await DMSSignalRService::instance().connect();
  } catch (const std::exception& e) {
    qDebug().noquote() << "[RealtimeWarmup] direct-message hub:" << e.what();
  }
}
}  // namespace

MeshPresenceService& MeshPresenceService::instance() {
  static MeshPresenceService service;
  return service;
}

void RealtimeWarmup::warm() {
  const QDateTime now = Clock::instance().nowUtc();
  // A negative elapsed time, after the clock was set back, does not throttle.
  if (s_lastWarm && s_lastWarm->msecsTo(now) < throttleMs && s_lastWarm->msecsTo(now) >= 0) return;
  // Recorded before the attempt's outcome is known, so a failed connection also uses up the
  // window.
  s_lastWarm = now;
  ++s_warmCount;
  fireAndForget(warmDirectMessages(), QStringLiteral("realtime.warm"));
  MeshPresenceService::instance().start();
}

void RealtimeWarmup::resetForTests() {
  s_lastWarm.reset();
  s_warmCount = 0;
}
