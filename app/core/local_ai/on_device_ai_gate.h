#pragma once

#include "core/runtime/async.h"
#include "core/runtime/value_notifier.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

// Whether on-device AI is switched on ("on_device_ai_enabled", off when missing).
class OnDeviceAiGate {
public:
  static ValueNotifier<bool>& notifier();
  // Reads the preference once per run and gives the notifier.
  static QCoro::Task<ValueNotifier<bool>*> ensureLoaded();
  // The notifier's value; reads nothing, so false before the first load.
  static bool isOn();
  // Stores the choice, then tells the listeners. Throws when the store keeps
  // nothing (the gate then stays as it was).
  static QCoro::Task<> setEnabled(bool enabled);
};

// One shared run of a task: every caller while it runs, and after it
// succeeded, awaits the same run; a failed run is forgotten, its callers
// see the failure, and the next call starts the task again.
class InitGuard {
public:
  explicit InitGuard(std::function<QCoro::Task<>()> task) : m_task(std::move(task)) {}
  QCoro::Task<> run();
  bool hasRun() const { return m_done && m_done->isCompleted() && m_done->value().has_value(); }

private:
  QCoro::Task<> drive(Completer<bool> done);

  std::function<QCoro::Task<>()> m_task;
  std::optional<Completer<bool>> m_done;
  AliveToken m_alive;
};
