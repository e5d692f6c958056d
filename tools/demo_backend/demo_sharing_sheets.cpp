/*
 * Fills the access fake with two devices of the first user, their shares and a home with two
 * members, all dated from one moment taken at the call.
 */
#include "demo_sharing_sheets.h"

#include "demo_users.h"

#include <QDateTime>

void addSharingSheetsDemo(FakeAccessBackend& access) {
  const QString me = DemoUsers::firstId;
  const QString sam = QStringLiteral("demo-friend");
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // Appends the Z by hand, so the time passed in must already be UTC, as now is.
  const auto utc = [](const QDateTime& at) { return at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + 'Z'; };
  access.setEmail(sam, QStringLiteral("sam@halvix.test"));
  access.setEmail(QStringLiteral("demo-friend-2"), QStringLiteral("noor@halvix.test"));
  access.addDevice(QStringLiteral("demo-ipcam-1"), QStringLiteral("Garden camera"), me);
  access.addDevice(QStringLiteral("demo-strip-1"), QStringLiteral("Desk strip"), me);
  // Stored under the id and the address, as the sheets name Sam by either.
  for (const QString& person : {sam, QStringLiteral("sam@halvix.test")}) {
    access.addShare(QStringLiteral("demo-ipcam-1"), person, QStringLiteral("view"));
    access.addShare(QStringLiteral("demo-strip-1"), person, QStringLiteral("control"), utc(now.addDays(7)));
  }
  // The home comes first because the members are added under the id it returns.
  const QString cabin = access.addHome(QStringLiteral("Cabin"), me);
  access.addMember(cabin, sam, QStringLiteral("parent"));
  // The window runs from yesterday to three days ahead, so the guest's access has begun when the
  // demo starts.
  access.addMember(cabin, QStringLiteral("demo-friend-2"), QStringLiteral("guest"), QStringLiteral("noor@halvix.test"),
                   utc(now.addDays(-1)), utc(now.addDays(3)));
}
