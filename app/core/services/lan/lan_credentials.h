#pragma once

// The signed-in account's LAN credential: a key id and a pre-shared key that
// the backend issues. Fetched while online and kept in secure storage under
// the user's own keys, so the app can still sign and verify on the LAN when
// the backend is out of reach. The memory copy belongs to the account's
// session and goes with it.

#include "core/app_root/account_session.h"
#include "core/runtime/clock.h"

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

  explicit LanCredentials(AccountSession::Key);
  static LanCredentials& instance();

  // The held credential, else the signed-in user's stored one; null when
  // signed out or none is stored (or the store fails).
  QCoro::Task<std::optional<LanCredential>> get();
  // Fetches "/account/lan-key" over the pinned client and keeps the answer
  // when it carries both parts. Never throws; the held credential stays on
  // any failure.
  QCoro::Task<> refreshFromCloud();

  bool holdsCredential() const { return m_held.has_value(); }

private:

  struct Held {
    QString userId;
    LanCredential credential;
  };
  std::optional<Held> m_held;
};
