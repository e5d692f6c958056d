#pragma once

// A D-Bus daemon of a test's own, with the configuration of
// scripts/private_bus.conf: no service folders but the ones the test gives,
// so a call to a name nobody owns never starts a program installed on the
// machine. Test binaries whose CTest entry runs under with_private_bus.sh
// have such a bus as their session bus; PrivateBus::isSession() tells.
//
//   PrivateBus bus;
//   ASSERT_TRUE(bus.start()) << bus.error().toStdString();
//   QDBusConnection c = QDBusConnection::connectToBus(bus.address(), "name");

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class PrivateBus {
public:
  // serviceFolders: folders of the test's own whose .service files the bus
  // may start.
  explicit PrivateBus(QStringList serviceFolders = {});
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // Starts the daemon and waits for its address; false (and error()) when
  // dbus-daemon is missing or does not come up.
  bool start();
  QString address() const { return m_address; }
  QString error() const { return m_error; }

  // Whether dbus-daemon is on this machine at all.
  static bool available();
  // Whether the process's session bus is a private one (with_private_bus.sh).
  static bool isSession();
  // The configuration every private bus starts from.
  static QString configFile();

private:
  QStringList m_serviceFolders;
  QTemporaryDir m_dir;
  QProcess m_daemon;
  QString m_address;
  QString m_error;
};
