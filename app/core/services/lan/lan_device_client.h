#pragma once

// Direct HTTP to the product's own devices on the local network: one socket
// command and the firmware upload, signed with the account's LAN credential.

#include "core/runtime/clock.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

struct FirmwareUploadResult {
  QString message;
  bool ok = false;
  int status = 0;  // 0 when nothing was sent or no answer came
};

class LanDeviceClient {
  friend class AppRoot;
public:
  static constexpr Millis socketTimeout{2000};
  static constexpr Millis firmwareFirstByteTimeout{120000};
  // Reading the answer once it began.
  static constexpr Millis firmwareReadTimeout{15000};
  static constexpr qsizetype maxAnswerBytes = 64 * 1024;

  static LanDeviceClient& instance();

  // The one rule for addresses LAN traffic may go to: "localhost", names
  // ending in ".local" and private-range IPv4 literals, with an optional port.
  // Anything that could carry a user part, a path or a query is refused, and
  // so are IPv6 literals and every other host name.
  static bool isPrivateHost(QStringView host);
  // "http://<host[:port]>/ping" for an address the private-host rule accepts,
  // built from its parts. An address holding "/", "@", "?", "#", a space or a
  // port that is not 1 to 65535 gives none, as does any other host.
  static std::optional<QUrl> pingUrl(const QString& address);

  // True when the device accepted the command (a 2xx answer within 2 s).
  // Signed when a credential is stored, unsigned otherwise. Never throws.
  QCoro::Task<bool> toggleSocket(QString deviceId, QString host, QString socketId, bool status);
  // Pushes an image whose SHA-256 must match `expectedSha256` (hex, any case):
  // without the digest of the release, nothing is pushed. Always signed.
  // Never throws.
  QCoro::Task<FirmwareUploadResult> uploadFirmware(std::optional<QString> expectedSha256, QByteArray image,
                                                   QString host);

  // The JSON body of a socket command, keys in the device's order.
  static QByteArray socketCommandBody(const QString& deviceId, const QString& socketId, bool status);

private:
  LanDeviceClient() = default;
};
