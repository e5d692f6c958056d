#pragma once

// The name of the Wi-Fi network the computer is on. Owned by the app root: one
// instance, created on first use and kept for the process.

#include "core/runtime/clock.h"

#include <QDBusConnection>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class NetworkInfo {
public:
  virtual ~NetworkInfo() = default;
  // The name as the system reports it (no quotes added or removed), or none:
  // no Wi-Fi in use, nobody to ask, or no clear answer in time. Never throws.
  virtual QCoro::Task<std::optional<QString>> wifiName() = 0;

  static NetworkInfo& instance();
};

// Asks NetworkManager on `bus` (the system bus in the app): the first
// Wi-Fi device with an active access point gives that point's SSID.
class NetworkManagerInfo final : public NetworkInfo {
public:
  explicit NetworkManagerInfo(QDBusConnection bus, Millis limit = Millis(500));
  // The system bus, connected when first asked rather than at start-up.
  NetworkManagerInfo();
  QCoro::Task<std::optional<QString>> wifiName() override;

private:
  std::optional<QDBusConnection> m_bus;
  Millis m_limit;
};
