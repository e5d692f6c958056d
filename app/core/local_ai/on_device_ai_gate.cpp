/*
 * Backs the on-device AI switch with one process-wide preference flag, and lets many callers share
 * a single run of a task. A new choice reaches the store before the flag, so listeners hear only
 * of one that was kept. InitGuard's callers wait on a completer that a separate coroutine settles.
 */
#include "core/local_ai/on_device_ai_gate.h"

#include "core/local_ai/on_device_ai_process_state.h"
#include "core/shared/services/storage/preference_flag.h"
#include "core/shared/services/storage/preferences.h"

#include <stdexcept>

namespace {
PreferenceFlag& onDeviceAiFlag() {
  return OnDeviceAiProcessState::instance().onDeviceAiFlag.get([] { return PreferenceFlag(QStringLiteral("on_device_ai_enabled")); });
}
}  // namespace

ValueNotifier<bool>& OnDeviceAiGate::notifier() { return onDeviceAiFlag().notifier(); }

QCoro::Task<ValueNotifier<bool>*> OnDeviceAiGate::ensureLoaded() { co_return onDeviceAiFlag().ensureLoaded(); }

bool OnDeviceAiGate::isOn() { return notifier().value(); }

QCoro::Task<> OnDeviceAiGate::setEnabled(bool enabled) {
  if (!Preferences::instance().setBool(QStringLiteral("on_device_ai_enabled"), enabled))
    throw std::runtime_error("the on-device AI choice could not be stored");
  onDeviceAiFlag().set(enabled);
  co_return;
}

QCoro::Task<> InitGuard::run() {
  if (m_done) {
    // The copy keeps this caller on the run it joined, even if a failure clears m_done meanwhile.
    Completer<bool> current = *m_done;
    (void)co_await current.future();
    co_return;
  }
  Completer<bool> done;
  m_done = done;
  fireAndForget(drive(done), QStringLiteral("localAi.init"));
  (void)co_await done.future();
}

QCoro::Task<> InitGuard::drive(Completer<bool> done) {
  const AliveToken::Watch alive = m_alive.watch();
  try {
    co_await m_task();
    done.complete(true);
  } catch (...) {
    // The failure goes to every waiting caller; the next call starts anew.
    if (alive) m_done.reset();
    // m_done is already cleared here, so a waiter that retries on hearing of the failure starts a
    // new run.
    done.fail(std::current_exception());
  }
}
