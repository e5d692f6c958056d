#pragma once

// The account's ICE servers (STUN and TURN with their credentials), as the
// calls feature loads them from the backend. The camera host offers its
// webcams through them; without the calls feature there are none and the
// host falls back to the public STUN server.

#include <QDateTime>
#include <QJsonArray>

#include <qcoro/qcorotask.h>

#include <optional>

struct AccountIceServerList {
  QJsonArray servers;  // in the engine's form: {"urls", "username", "credential"}
  std::optional<QDateTime> expiresAt;  // when the TURN credentials run out (UTC)
};

class AccountIceServers {
public:
  virtual ~AccountIceServers() = default;
  // Throws when the backend could not be asked.
  virtual QCoro::Task<AccountIceServerList> load() { co_return AccountIceServerList(); }

  static AccountIceServers& current();
};
