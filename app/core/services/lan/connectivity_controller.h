#pragma once

// Decides between online, local-only and offline mode for device commands
// and calls. Only the parts start-up needs exist so far.

#include "core/runtime/value_notifier.h"

#include <QString>

enum class ConnMode { online, localOnly, offline };
QString connModeName(ConnMode mode);

class ConnectivityController : public ValueNotifier<ConnMode> {
public:
  static ConnectivityController& instance();
  ConnMode mode() const { return value(); }
  // Once per run.
  void start();
  bool isStarted() const { return m_started; }

private:
  ConnectivityController() : ValueNotifier<ConnMode>(ConnMode::offline) {}
  bool m_started = false;
};
