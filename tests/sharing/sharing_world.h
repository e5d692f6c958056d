/*
 * Gives the sharing tests a signed-in user and a fake backend already filled with devices, people
 * and connections. SetUp prepares the base world first, then signs in, puts the fake on that
 * world's backend and fills it one endpoint at a time. A test changes the data through the fake
 * and has its page load again to see the change. The static helpers turn device lists and JSON
 * arrays into plain id lists that can be compared in order, and drive runs the world's clock until
 * a condition holds.
 */
#pragma once

// A signed-in user "u1" with a little of everything on the sharing fake:
// a strip that lists its sockets and one that does not, a temperature
// sensor, a camera without an owner, a hub with an infrared device under it,
// a smoke detector, a curtain, one person sharing the first strip, and a
// device owned by someone else and shared with the user.

#include "sharing/fake_sharing_backend.h"
#include "support/run_task.h"
#include "support/test_world.h"

#include "features/sharing/presentation/controller/sharing_controller.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

class SharingWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn("u1");
    fake = std::make_unique<FakeSharingBackend>(backend);
    // The second socket of ext1 has an empty name on purpose, so tests can see what is shown in
    // its place.
    fake->setFamily("/Extension/getByUserId", "extensions",
                    QJsonArray{QJsonObject{{"deviceId", "ext1"}, {"deviceName", "Desk strip"},
                                           {"sockets", QJsonArray{QJsonObject{{"id", "s1"}, {"name", "Lamp"}},
                                                                  QJsonObject{{"id", "s2"}, {"name", ""}}}}},
                               QJsonObject{{"deviceId", "ext2"}, {"deviceName", "Hall strip"}}});
    // ext2 carries no sockets in the strip list, so they are given separately, under other field
    // names: socketId and socketName where ext1 uses id and name.
    fake->setSockets("ext2", QJsonArray{QJsonObject{{"socketId", "s3"}, {"socketName", "Heater"}}});
    fake->setFamily("/Temperature/getByUserId", "temperatures",
                    QJsonArray{QJsonObject{{"id", "t1"}, {"temperatureName", "Kitchen"}}});
    fake->setFamily("/cameras", "cameras",
                    QJsonArray{QJsonObject{{"cameraId", "cam1"}, {"name", "Porch"}, {"type", "network"}}});
    fake->setFamily("/IR/devices", "value",
                    QJsonArray{QJsonObject{{"id", "ir1"}, {"label", "TV"}, {"controllerId", "hub1"}}});
    fake->setFamily("/Hub/getByUserId", "Hubs", QJsonArray{QJsonObject{{"id", "hub1"}, {"deviceName", "Living hub"}}});
    // shared1 arrives in the same list as the user's own detector and differs by its userId. Code
    // that took the whole list as owned would offer it for sharing.
    fake->setFamily("/SmokeDetector/getByUserId", "smokeDetectors",
                    QJsonArray{QJsonObject{{"id", "sm1"}, {"smokeDetectorName", "Hall smoke"}},
                               QJsonObject{{"id", "shared1"}, {"smokeDetectorName", "Mum's smoke"}, {"userId", "{U2}"}}});
    fake->setFamily("/Curtain/getByUserId", "curtains", QJsonArray{QJsonObject{{"id", "cu1"}, {"curtainName", "Bedroom"}}});
    // These are the ids the fake accepts in a share, sockets included. Leaving out shared1 is what
    // makes the ownership refusal testable.
    fake->own({"ext1", "s1", "s2", "ext2", "s3", "t1", "cam1", "ir1", "hub1", "sm1", "cu1"});
    fake->shareWithMe("shared1", "{U2}", "mum@example.test");
    fake->addPerson("p1", "ada@example.test", {"ext1", "t1"}, "Family");
    // Two shares are free, just enough for the two invites that one of the tests confirms.
    fake->setUsage(1, 3);
    fake->setConnections(QJsonArray{connection("c1", "p1", "Ada", "ada@example.test"),
                                    connection("c2", "p2", "Ben", " ben@example.test ")});
  }

  static QJsonObject connection(const QString& id, const QString& user, const QString& first, const QString& email) {
    return {{"connectionId", id}, {"status", "Connected"},
            {"user", QJsonObject{{"userId", user}, {"firstName", first}, {"email", email}}}};
  }
  static QStringList idsOf(const QList<DeviceItem>& list) {
    QStringList out;
    for (const DeviceItem& d : list) out << d.deviceId;
    return out;
  }
  static QStringList idsOf(const QList<AccessDeviceRef>& list) {
    QStringList out;
    for (const AccessDeviceRef& d : list) out << d.deviceId;
    return out;
  }
  // A value that is not an array gives an empty list, and an entry that is not a string gives an
  // empty string, so a malformed body fails the comparison without crashing.
  static QStringList strings(const QJsonValue& list) {
    QStringList out;
    for (const QJsonValue& v : list.toArray()) out << v.toString();
    return out;
  }
  bool drive(const std::function<bool()>& done, int ms = kDriveLimitMs) { return driveUntil(clock, done, ms); }

  // Null until SetUp has run, and made new for each test, so changes to the data don't carry over.
  std::unique_ptr<FakeSharingBackend> fake;
};
