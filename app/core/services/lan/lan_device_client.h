#pragma once

// Direct HTTP to the product's own devices on the local network.

#include <QStringView>

class LanDeviceClient {
public:
  // The one rule for addresses LAN traffic may go to: "localhost", names
  // ending in ".local" and private-range IPv4 literals, with an optional port.
  // Anything that could carry a user part, a path or a query is refused, and
  // so are IPv6 literals and every other host name.
  static bool isPrivateHost(QStringView host);
};
