/*
 * Starts the direct-message hub connection as a detached task, at most once per throttle window.
 * The time and number of attempts live in the current account session, so each session has its own
 * window.
 */
#include "core/services/realtime/realtime_warmup.h"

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

MeshPresenceService& MeshPresenceService::instance() { return AccountSession::current().get<MeshPresenceService>(); }

void RealtimeWarmup::warm() {
  auto& state = AccountSession::current().get<RealtimeWarmupState>();
  const QDateTime now = Clock::instance().nowUtc();
  // Elapsed time below zero means the clock was set back. Without the last test, -5000 ms would
  // count as under 3000 and block warm-ups until the clock caught up.
  if (state.lastWarm && state.lastWarm->msecsTo(now) < throttleMs && state.lastWarm->msecsTo(now) >= 0) return;
  state.lastWarm = now;
  ++state.warmCount;
  fireAndForget(warmDirectMessages(), QStringLiteral("realtime.warm"));
  MeshPresenceService::instance().start();
}

int RealtimeWarmup::warmCount() { return AccountSession::current().get<RealtimeWarmupState>().warmCount; }
