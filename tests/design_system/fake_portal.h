#pragma once

// The desktop's settings portal, served on the test's private session bus.

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

class FakeSettingsPortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
  uint colorScheme = 1;
  bool answerAnimations = true;
  bool animations = false;

  bool publish() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
           bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
  }
  void unpublish() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
  }

public Q_SLOTS:
  // The portal wraps the value in one more variant than its signature says.
  QDBusVariant Read(const QString& ns, const QString& key) {
    if (ns == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
      return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(colorScheme))));
    if (answerAnimations && ns == QLatin1String("org.gnome.desktop.interface") &&
        key == QLatin1String("enable-animations"))
      return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(animations))));
    return QDBusVariant(QVariant(QString()));
  }

Q_SIGNALS:
  void SettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);
};
