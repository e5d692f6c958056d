#pragma once

// Opens the direct-message hub of the signed-in account ahead of the first
// screen that needs it. Several callers warm up around one sign-in; within
// any 3 s on the app clock only the first starts a connection attempt.

#include "core/app_root/account_session.h"

#include <QDateTime>

#include <optional>

class RealtimeWarmup {
public:
  static constexpr qint64 throttleMs = 3000;

  // Returns at once; the connection comes up in the background and its
  // failures are only logged.
  static void warm();
  // Warm-ups that started an attempt for this account (throttled calls do
  // not count).
  static int warmCount();
};

// What the warm-up keeps of the signed-in account.
class RealtimeWarmupState {
public:
  explicit RealtimeWarmupState(AccountSession::Key) {}
  std::optional<QDateTime> lastWarm;
  int warmCount = 0;
};

// The presence service of a mesh of the user's own devices; nothing runs yet.
class MeshPresenceService {
public:
  explicit MeshPresenceService(AccountSession::Key) {}
  static MeshPresenceService& instance();
  void start() {}
  void stop() {
    m_slot = nullptr;
    m_running = false;
  }

private:
  bool m_running = false;
  bool m_advertising = false;
  void* m_slot = nullptr;
};
