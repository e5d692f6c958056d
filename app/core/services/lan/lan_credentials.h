#pragma once

// The signed-in account's LAN credential: a key id and a pre-shared key that
// the backend issues. Fetched while online and kept in secure storage under
// the user's own keys, so the app can still sign and verify on the LAN when
// the backend is out of reach. The memory copy belongs to one account: it is
// dropped when a session ends and on every change of account.

#include "core/runtime/clock.h"
#include "core/services/account_scope.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct LanCredential {
  QString id;
  QString psk;  // Base64, either alphabet, padding optional
  bool operator==(const LanCredential&) const = default;
};

class LanCredentials {
public:
  static constexpr Millis fetchTimeout{6000};
  static constexpr const char* sessionHookName = "lan.credentials";

  static LanCredentials& instance();

  // The held credential, else the signed-in user's stored one; null when
  // signed out or none is stored (or the store fails).
  QCoro::Task<std::optional<LanCredential>> get();
  // Fetches "/account/lan-key" over the pinned client and keeps the answer
  // when it carries both parts. Never throws; the held credential stays on
  // any failure.
  QCoro::Task<> refreshFromCloud();

  // Forgets the memory copy (the stored one stays for that user).
  void forget();
  bool holdsCredential() const { return m_held.has_value(); }
  // Registers the session-end hook again (tests reset the hook table).
  static void installSessionHook();

private:
  LanCredentials();

  struct Held {
    QString userId;
    LanCredential credential;
  };
  std::optional<Held> m_held;
  AccountScope::Registration m_scope;
};
