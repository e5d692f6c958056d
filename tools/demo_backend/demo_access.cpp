/*
 * Builds the fake access backend on top of the given one and fills it with records that run both
 * ways between the demo's two people. People and devices come first, then the requests, transfer,
 * emergency access and invitations that name them by id. Times count from the moment of the call,
 * so the invitations are still open whenever the demo starts. The caller owns the result.
 */
#include "demo_access.h"

#include <QDateTime>
#include <QJsonObject>

std::unique_ptr<FakeAccessBackend> addAccessDemo(FakeBackend& backend, DemoUsers::UserOf userOf) {
  auto access = std::make_unique<FakeAccessBackend>(backend, std::move(userOf));
  const QString me = DemoUsers::firstId;
  const QString riley = DemoUsers::secondId;
  access->setEmail(me, DemoUsers::firstLogin);
  access->setEmail(riley, DemoUsers::secondLogin);
  access->addAdmin(me);
  access->addDevice("demo-strip-living", "Living room strip", me);
  access->addDevice("demo-strip-garage", "Garage strip", me);
  access->addDevice("riley-strip-studio", "Studio strip", riley);
  // The rest of the demo's devices are the demo user's own, Riley's named for Riley.
  access->setOwnerOfOthers([me, riley](const QString& deviceId) { return deviceId.startsWith(u"riley-") ? riley : me; });
  access->addRequest(riley, "demo-strip-living", "control");
  access->addRequest(me, "riley-strip-studio", "view");
  access->addTransfer(riley, me, "riley-strip-studio");
  const QDateTime now = QDateTime::currentDateTimeUtc();
  access->addEmergency(me, riley, "demo-strip-garage", "Checking on the water heater", now.addSecs(2 * 3600));
  access->addInvitation("demo-invite", riley, {"riley-strip-studio"}, "view", "device", now.addDays(7));
  // A company's invitation beside the device one: accepting it joins the company.
  access->addInvitation("demo-company-invite", riley, {}, "view", "org", now.addDays(14));
  // addHome() gives back the id that the second member is added under.
  const QString home = access->addHome("Home", me);
  access->addMember(home, riley, "parent");
  // Six entries, one hour apart going back. Entry 4 is the only denial: the first person, "view",
  // five hours ago.
  for (int i = 0; i < 6; ++i)
    access->addAuditEntry(QJsonObject{{"subject", i % 2 ? riley : me},
                                      {"action", i % 3 ? "view" : "control"},
                                      {"resourceType", "device"},
                                      {"resourceId", "demo-strip-living"},
                                      {"effect", i == 4 ? "Deny" : "Allow"},
                                      {"reason", i == 4 ? "No grant for this subject" : "Owner or shared"},
                                      {"atUtc", now.addSecs(-3600 * (i + 1)).toString(Qt::ISODate)}});
  return access;
}
