#pragma once

// The desktop's notification service on its own connection to the session
// bus, recording what it is asked to show and to close. Ids count up from 1;
// a notification that replaces a live one keeps that one's id.

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <stdexcept>

struct ShownNotification {
  QString appName;
  QString summary;
  QString body;
  QStringList actions;
  uint replacesId = 0;
  uint id = 0;
};

class FakeNotifier : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
  FakeNotifier() : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-notifier"))) {
    if (!m_bus.isConnected()) throw std::runtime_error("no session bus");
    if (!m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots) ||
        !m_bus.registerService(QStringLiteral("org.freedesktop.Notifications")))
      throw std::runtime_error("cannot serve org.freedesktop.Notifications");
  }
  ~FakeNotifier() override {
    m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifier"));
  }
  QList<ShownNotification> shown;
  QList<uint> closed;
  // The ids on screen: shown and neither closed nor replaced since.
  QSet<uint> open;

public Q_SLOTS:
  uint Notify(const QString& appName, uint replacesId, const QString&, const QString& summary, const QString& body,
              const QStringList& actions, const QVariantMap&, int) {
    const uint id = replacesId != 0 && open.contains(replacesId) ? replacesId : ++m_lastId;
    shown.append({appName, summary, body, actions, replacesId, id});
    open.insert(id);
    return id;
  }
  void CloseNotification(uint id) {
    closed.append(id);
    open.remove(id);
  }
  QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
    vendor = QStringLiteral("test");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake-notifier");
  }

private:
  QDBusConnection m_bus;
  uint m_lastId = 0;
};
