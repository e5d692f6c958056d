// The device client against a fake device at a private address inside a
// network namespace of the test.

#include "lan_world.h"

#include "support/fake_lan_device.h"
#include "support/lan_namespace.h"

#include "core/services/lan/lan_device_client.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QMetaObject>
#include <QThread>

#include <memory>

class LanNamespaceTest : public LanWorld {
protected:
  static constexpr quint16 devicePort = 8080;

  void SetUp() override {
    LanWorld::SetUp();
    ASSERT_TRUE(ns.ok()) << ns.error().toStdString();
    QString failure;
    const QHostAddress address = ns.deviceAddress();
    thread = ns.startThread(
        [this, address] {
          device = new FakeLanDevice(lanTestKeyId, lanTestKey);
          listening = device->listen(address, devicePort);
        },
        &failure);
    ASSERT_TRUE(thread) << failure.toStdString();
    ASSERT_TRUE(listening) << "the fake device could not listen in the namespace";
    host = ns.deviceAddress().toString() + QStringLiteral(":%1").arg(devicePort);
  }
  void TearDown() override {
    if (thread) {
      if (device) QMetaObject::invokeMethod(device, [d = device] { delete d; }, Qt::BlockingQueuedConnection);
      thread->quit();
      thread->wait();
    }
    LanWorld::TearDown();
  }

  bool toggle(const QString& at) {
    return runTask(LanDeviceClient::instance().toggleSocket("strip-1", at, "3", true), Millis(10000)).value_or(false);
  }
  FirmwareUploadResult upload(std::optional<QString> digest, const QByteArray& image, const QString& at) {
    return runTask(LanDeviceClient::instance().uploadFirmware(digest, image, at), Millis(10000))
        .value_or(FirmwareUploadResult{"did not finish", false, -1});
  }

  LanNamespace ns;
  std::unique_ptr<QThread> thread;
  FakeLanDevice* device = nullptr;
  bool listening = false;
  QString host;
};

TEST_F(LanNamespaceTest, ASignedSocketCommandReachesAPrivateAddress) {
  storeCredential("u1", lanTestKeyId, lanTestKey);
  device->setAnswer(FakeLanDevice::Answer::reply, 204);
  EXPECT_TRUE(toggle(host));

  const auto got = device->requests();
  ASSERT_EQ(got.size(), 1);
  EXPECT_EQ(got[0].path, "/status");
  EXPECT_EQ(got[0].body, R"({"deviceId":"strip-1","socketId":"3","status":true})");
  EXPECT_EQ(got[0].headers.value("content-type"), "application/json");
  EXPECT_TRUE(got[0].signatureOk);
  // And within the time window of the app's clock.
  EXPECT_TRUE(LanAuth::verify(QString::fromUtf8(got[0].body), QString::fromUtf8(got[0].headers.value("x-halvix-auth")),
                              "POST", "/status", lanTestKey, lanTestKeyId));
}

TEST_F(LanNamespaceTest, RefusesPublicAddressesAndOversizedAnswers) {
  storeCredential("u1", lanTestKeyId, lanTestKey);
  for (const char* at : {"192.0.2.10:8080", "8.8.8.8", "device.example.com", "user@10.0.0.1"})
    EXPECT_FALSE(toggle(at)) << at;
  EXPECT_EQ(upload("00", "img", "192.0.2.10").message, "refusing non-private host 192.0.2.10");
  EXPECT_TRUE(device->requests().isEmpty());

  device->setAnswer(FakeLanDevice::Answer::flood);
  EXPECT_FALSE(toggle(host)) << "a 1 MiB answer was taken";
  const QByteArray image(4096, 'f');
  const QString digest = QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex());
  const auto flooded = upload(digest, image, host);
  EXPECT_FALSE(flooded.ok);
  EXPECT_EQ(flooded.status, 0);
  EXPECT_TRUE(flooded.message.startsWith("upload failed: ")) << flooded.message.toStdString();
}

TEST_F(LanNamespaceTest, FirmwareIsPushedOnlyWithTheReleaseDigestAndAKey) {
  const QByteArray image(70000, 'i');
  const QString digest = QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex());

  EXPECT_TRUE(upload(digest, image, host).message.startsWith("No local-update key yet")) << "sent without a key";
  storeCredential("u1", lanTestKeyId, lanTestKey);
  for (const std::optional<QString>& refused : {std::optional<QString>(), std::optional<QString>(""),
                                                std::optional<QString>(QString(64, u'0'))}) {
    const auto result = upload(refused, image, host);
    EXPECT_EQ(result.message, "firmware integrity check failed (downloaded image is corrupt)");
    EXPECT_EQ(result.status, 0);
  }
  EXPECT_EQ(upload(digest, "", host).message, "empty firmware image");
  EXPECT_TRUE(device->requests().isEmpty());

  device->setAnswer(FakeLanDevice::Answer::reply, 200, R"({"data":{"message":"rebooting in 3 s"}})");
  const auto accepted = upload("  " + digest.toUpper() + " ", image, host);
  EXPECT_EQ(accepted.message, "rebooting in 3 s");
  EXPECT_TRUE(accepted.ok);
  EXPECT_EQ(accepted.status, 200);
  const auto got = device->requests();
  ASSERT_EQ(got.size(), 1);
  EXPECT_TRUE(got[0].signatureOk);
  EXPECT_EQ(got[0].file, image);
  EXPECT_EQ(got[0].headers.value("x-firmware-sha256"), digest.toLatin1());

  device->setAnswer(FakeLanDevice::Answer::reply, 500, "flash busy");
  const auto rejected = upload(digest, image, host);
  EXPECT_EQ(rejected.message, "device rejected the update");
  EXPECT_FALSE(rejected.ok);
  EXPECT_EQ(rejected.status, 500);
}

TEST_F(LanNamespaceTest, WithoutACredentialTheSocketCommandGoesUnsigned) {
  device->setAnswer(FakeLanDevice::Answer::reply, 204);
  EXPECT_FALSE(toggle(host)) << "the device refuses what it cannot verify";
  const auto got = device->requests();
  ASSERT_EQ(got.size(), 1);
  EXPECT_FALSE(got[0].headers.contains("x-halvix-auth"));
}
