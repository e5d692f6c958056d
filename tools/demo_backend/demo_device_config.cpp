/*
 * Registers fixed answers on the fake backend for listing firmware versions, downloading an image
 * and saving device settings. One call sets up all the routes, and what they answer is settled at
 * that moment. The PUT routes acknowledge a save without keeping it, so a later GET gives the same
 * values as before.
 */
#include "demo_device_config.h"

#include "support/fake_backend.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>

namespace {

FakeReply demoOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

QJsonObject demoVersion(const char* id, const char* version, const char* type) {
  return QJsonObject{{"id", id}, {"frameworkVersion", version}, {"hardwareDeviceType", type}};
}

}  // namespace

void addDeviceConfigDemo(FakeBackend& backend) {
  // The list mixes device types, and fw-2 carries an empty one, so whoever reads it has to cope
  // with an entry that names no type.
  backend.on("GET", "/HardwareVersion/getVersions",
             demoOk(QJsonArray{demoVersion("fw-3", "1.4.0", "Extension"), demoVersion("fw-2", "1.3.2", ""),
                               demoVersion("fw-1", "1.3.1", "Extension"), demoVersion("fw-h", "2.0.1", "Hub"),
                               demoVersion("fw-v", "0.9.4", "VoiceHub")}));
  // The image sits behind a redirect, as release storage does; the digest
  // comes with the first answer.
  static const QByteArray image(48 * 1024, '\x5a');
  // Hashed from the very bytes served below, so the digest still matches if the image's size or
  // fill changes.
  const QByteArray digest = QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex();
  backend.on("GET", "/HardwareVersion/downloadByVersion",
             FakeReply::raw(302).withHeader("location", "/demo-firmware/image.bin").withHeader("x-firmware-sha256", digest));
  backend.on("GET", "/demo-firmware/image.bin", FakeReply::raw(200, image, "application/octet-stream"));

  backend.on("GET", "/api/devices/*",
             demoOk(QJsonObject{{"aiAssistantEnabled", true}, {"wakePhraseGate", true}, {"sendCameraSnapshots", false}}));
  backend.on("PUT", "/api/devices/*", demoOk(QJsonObject{}));
  backend.on("PUT", "/VoiceHub/update", demoOk(QJsonObject{}));
  backend.on("PUT", "/Device/*", demoOk(QJsonObject{}));
  for (const char* kind : {"Extension", "Temperature", "Cameras", "FlameDetector", "GasDetector", "SmokeDetector",
                           "Curtain", "GarageDoor", "Window", "DoorRail", "Blind", "VoiceHub"})
    backend.on("PUT", QStringLiteral("/%1/updateAutoUpdate").arg(QLatin1String(kind)), demoOk(QJsonObject{}));
}
