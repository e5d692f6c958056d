#pragma once

// The small HTTP interface a new or reset device answers on its own set-up
// hotspot: GET "/ping", GET "/socket-count" and POST "/config", in plain HTTP
// to the device's address there.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// What the add device form hands the provisioning page. Route arguments that
// are not a map count as empty; every value is read as text.
struct ProvisionArguments {
  QString deviceId;
  QString deviceToken;
  QString deviceName;
  QString deviceType = QStringLiteral("Extension");
  QString wifiSsid;
  QString wifiPass;
  QString localIp = QStringLiteral("192.168.4.1");

  static ProvisionArguments fromRoute(const QVariant& arguments);
  QVariantMap toRoute() const;
  bool isPowerStrip() const { return deviceType.toLower() == QLatin1String("extension"); }
};

namespace HotspotSetup {

// A 2xx whose body, trimmed and in lower case, is "true", "\"true\"" or "ok".
bool isPingAnswer(int status, const QByteArray& body);
// A positive socket count from the body of "/socket-count": a number (or a
// text holding a whole number) at the top level, "socketCount" as a number,
// or "data"."socketCount" as a number or a text. Fractions are truncated; a
// count below 1 is none.
std::optional<int> extractSocketCount(const QByteArray& body);
// The document the device takes its Wi-Fi and identity from, fields in the
// device's order.
QByteArray configDocument(const ProvisionArguments& args);
// Secrets go only to the set-up hotspot: while the computer is known to be on
// another Wi-Fi network nothing is posted. Without a name nothing is known.
bool mayPostOn(const std::optional<QString>& wifiName);

}  // namespace HotspotSetup
