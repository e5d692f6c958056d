#pragma once

// NetworkManager as a test's private session bus serves it: the manager's
// device list, Wi-Fi and wired devices, and access points with their SSID
// bytes. `silent` leaves the device list unanswered.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class FakeNmAccessPoint : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager.AccessPoint")
  Q_PROPERTY(QByteArray Ssid READ ssid)
public:
  explicit FakeNmAccessPoint(QByteArray ssid) : m_ssid(std::move(ssid)) {}
  QByteArray ssid() const { return m_ssid; }

private:
  QByteArray m_ssid;
};

class FakeNmWifiDevice : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager.Device.Wireless")
  Q_PROPERTY(QDBusObjectPath ActiveAccessPoint READ activeAccessPoint)
public:
  explicit FakeNmWifiDevice(QString point) : m_point(std::move(point)) {}
  QDBusObjectPath activeAccessPoint() const { return QDBusObjectPath(m_point); }

private:
  QString m_point;
};

class FakeNmWiredDevice : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager.Device")
  Q_PROPERTY(uint DeviceType READ deviceType)
public:
  uint deviceType() const { return 1; }
};

class FakeNetworkManager : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
public:
  bool silent = false;

  // A connection of its own, so the client's calls go through the bus as
  // they would to the real service (a reply is only held back on such a call).
  FakeNetworkManager()
      : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-network-manager"))) {}
  ~FakeNetworkManager() override {
    unpublish();
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-network-manager"));
  }

  void addWired() { add(std::make_unique<FakeNmWiredDevice>()); }
  // A Wi-Fi device; with no SSID it is on no network.
  void addWifi(const QByteArray* ssid) {
    QString point = QStringLiteral("/");
    if (ssid) {
      point = QStringLiteral("/org/freedesktop/NetworkManager/AccessPoint/%1").arg(m_objects.size());
      auto ap = std::make_unique<FakeNmAccessPoint>(*ssid);
      m_bus.registerObject(point, ap.get(), QDBusConnection::ExportAllProperties);
      m_paths.append(point);
      m_objects.push_back(std::move(ap));
    }
    add(std::make_unique<FakeNmWifiDevice>(point));
  }

  bool publish() {
    QDBusConnection& bus = m_bus;
    return bus.registerObject(QStringLiteral("/org/freedesktop/NetworkManager"), this,
                              QDBusConnection::ExportAllSlots) &&
           bus.registerService(QStringLiteral("org.freedesktop.NetworkManager"));
  }
  void unpublish() {
    QDBusConnection& bus = m_bus;
    bus.unregisterService(QStringLiteral("org.freedesktop.NetworkManager"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/NetworkManager"));
    for (const QString& path : m_paths) bus.unregisterObject(path);
  }

public Q_SLOTS:
  QList<QDBusObjectPath> GetDevices() {
    if (silent) {
      setDelayedReply(true);
      m_held.append(message());
      return {};
    }
    return m_devices;
  }

private:
  void add(std::unique_ptr<QObject> device) {
    const QString path = QStringLiteral("/org/freedesktop/NetworkManager/Devices/%1").arg(m_objects.size());
    m_bus.registerObject(path, device.get(), QDBusConnection::ExportAllProperties);
    m_paths.append(path);
    m_devices.append(QDBusObjectPath(path));
    m_objects.push_back(std::move(device));
  }

  QDBusConnection m_bus;
  QList<QDBusObjectPath> m_devices;
  QStringList m_paths;
  std::vector<std::unique_ptr<QObject>> m_objects;
  QList<QDBusMessage> m_held;
};
