#include "core/local_ai/on_device_ai_gate.h"

#include "core/runtime/service_owner.h"
#include "core/shared/services/storage/preference_flag.h"
#include "core/shared/services/storage/preferences.h"

#include <stdexcept>

namespace {
PreferenceFlag& onDeviceAiFlag() {
  // Process-wide: a choice of this computer, kept in its preferences for every account.
  return AppRoot::current().value<struct OnDeviceAiFlagTag>([] { return PreferenceFlag(QStringLiteral("on_device_ai_enabled")); });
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
    done.fail(std::current_exception());
  }
}
