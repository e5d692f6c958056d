#pragma once

// Push-to-talk for the bottom bar's AI destinations. The speech session
// comes with the voice subsystem; until then the controller never listens.

#include "core/runtime/value_notifier.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class HoldToTalkController {
public:
  virtual ~HoldToTalkController() = default;

  ValueNotifier<bool>& listening() { return m_listening; }
  virtual QCoro::Task<> startListening() { co_return; }
  virtual QCoro::Task<> stopListening() {
    m_listening.setValue(false);
    co_return;
  }
  virtual void dispose() { m_listening.setValue(false); }

  // Makes the controller of a bar; tests install one that listens.
  using Factory = std::function<std::unique_ptr<HoldToTalkController>()>;
  static std::unique_ptr<HoldToTalkController> create();
  static void setFactory(Factory factory);

protected:
  ValueNotifier<bool> m_listening{false};
};
