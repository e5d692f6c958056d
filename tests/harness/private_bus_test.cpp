// A test's private bus can start only what its test gives it: no service
// installed on the machine (a desktop portal, a notification daemon) is
// activatable there, whatever the machine has.

#include "support/private_bus.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace {

// Asks the bus itself, over a named connection. The inner block drops the QDBusConnection before
// disconnectFromBus(), because Qt keeps a connection open while an object still refers to it, and
// the next case uses the same name for another bus.
QStringList activatable(const PrivateBus& bus) {
  const QString name = QStringLiteral("private-bus-test");
  QStringList names;
  {
    QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), name);
    EXPECT_TRUE(connection.isConnected());
    const QDBusReply<QStringList> reply = connection.interface()->activatableServiceNames();
    EXPECT_TRUE(reply.isValid()) << reply.error().message().toStdString();
    names = reply.value();
  }
  QDBusConnection::disconnectFromBus(name);
  // The reply's order is not part of the check; the expected lists are written in sorted order.
  names.sort();
  return names;
}

TEST(PrivateBus, StartsNothingButTheServicesItsTestGives) {
  if (!PrivateBus::available()) GTEST_SKIP() << "no dbus-daemon here";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString services = dir.filePath(QStringLiteral("services"));
  ASSERT_TRUE(QDir().mkpath(services));
  QFile file(services + QStringLiteral("/org.halvix.Probe.service"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("[D-BUS Service]\nName=org.halvix.Probe\nExec=/bin/false\n");
  // Closed before a bus starts, so that the daemon finds the whole file.
  file.close();

  struct Case {
    const char* name;
    QStringList folders;
    QStringList expected;
  };
  // org.freedesktop.DBus is the bus's own name and is listed even when no folder is given.
  const Case cases[] = {
      {"no folders", {}, {QStringLiteral("org.freedesktop.DBus")}},
      {"a folder of the test's", {services}, {QStringLiteral("org.freedesktop.DBus"), QStringLiteral("org.halvix.Probe")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The folders are given at construction, so each case has a bus of its own.
    PrivateBus bus(c.folders);
    ASSERT_TRUE(bus.start()) << bus.error().toStdString();
    EXPECT_EQ(activatable(bus), c.expected);
  }
}

}  // namespace
