#pragma once

// The desktop's attention for a ringing call: the window comes to the front
// (and asks for attention when the desktop will not raise it), and one
// desktop notification shows the call; a new ring replaces it and the end of
// the ringing closes it. Every failure is swallowed: the call rings on.

#include "features/calls/services/desktop_call_attention.h"

#include <QString>

#include <optional>

class WindowCallAttention final : public DesktopCallAttention {
public:
  // Makes this the attention the call manager raises.
  static void install();

  void raiseForIncomingCall(const QString& callerLabel, const QString& text) override;
  void clear() override;

  const std::optional<uint>& shownNotification() const { return m_shown; }

private:
  void bringWindowForward();

  std::optional<uint> m_shown;
  // Counts raises and clears: a notification that arrives after a newer one
  // was asked for, or after a clear, is closed at once.
  quint64 m_turn = 0;
};
