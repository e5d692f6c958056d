#pragma once

// What a ringing call raises on the desktop: the window brought to the front
// and a notification naming the caller, closed when the ringing stops. The
// process keeps one (a port of the app root); until the call layers above
// every page install theirs, nothing is raised and the ringing goes on with
// the chime and the in-app card alone.

#include <QString>

class DesktopCallAttention {
public:
  virtual ~DesktopCallAttention() = default;
  // Failures are the attention's own: the ringing goes on without it.
  virtual void raiseForIncomingCall(const QString& callerLabel, const QString& text) = 0;
  virtual void clear() = 0;

  static DesktopCallAttention& instance();
};

class NoDesktopCallAttention final : public DesktopCallAttention {
public:
  void raiseForIncomingCall(const QString&, const QString&) override {}
  void clear() override {}
};
