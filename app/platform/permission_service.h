#pragma once

// The system's location and notification permissions, whether the location
// service runs, and this application's page of the system settings. On
// Linux: location is off while GeoClue does not answer on the system bus
// and "always" while it does (there is no while-in-use level); notifications
// are granted while someone owns org.freedesktop.Notifications on the
// session bus and cannot be told otherwise (the query fails); asking again
// only reads again; there is no settings page to open.

#include <QDBusConnection>

#include <optional>

#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>

enum class SystemLocationPermission { denied, deniedForever, whileInUse, always };
enum class SystemNotificationPermission { granted, denied, permanentlyDenied, notDetermined };

// The platform cannot tell.
class PermissionUnknown : public std::runtime_error {
public:
  PermissionUnknown() : std::runtime_error("the permission cannot be told on this platform") {}
};

class PermissionService {
public:
  virtual ~PermissionService() = default;
  virtual QCoro::Task<bool> isLocationServiceEnabled() = 0;
  // Each may throw when the platform cannot tell.
  virtual QCoro::Task<SystemLocationPermission> locationPermission() = 0;
  virtual QCoro::Task<SystemLocationPermission> requestLocationPermission() = 0;
  virtual QCoro::Task<SystemNotificationPermission> notificationPermission() = 0;
  virtual QCoro::Task<SystemNotificationPermission> requestNotificationPermission() = 0;
  // The notification permission, or nullopt where the platform cannot tell
  // (where notificationPermission throws PermissionUnknown): for a reader to
  // whom "cannot tell" is an answer like the others.
  virtual QCoro::Task<std::optional<SystemNotificationPermission>> knownNotificationPermission();
  // False when the page could not be opened.
  virtual QCoro::Task<bool> openAppSettings() = 0;

  static PermissionService& instance();
  // Null restores the platform's own.
  static void setInstance(std::unique_ptr<PermissionService> service);
};

class LinuxPermissionService final : public PermissionService {
public:
  // Reaches the session and system buses on the first question, not before.
  LinuxPermissionService();
  LinuxPermissionService(QDBusConnection session, QDBusConnection system);

  QCoro::Task<bool> isLocationServiceEnabled() override;
  QCoro::Task<SystemLocationPermission> locationPermission() override;
  QCoro::Task<SystemLocationPermission> requestLocationPermission() override;
  QCoro::Task<SystemNotificationPermission> notificationPermission() override;
  QCoro::Task<SystemNotificationPermission> requestNotificationPermission() override;
  QCoro::Task<std::optional<SystemNotificationPermission>> knownNotificationPermission() override;
  QCoro::Task<bool> openAppSettings() override;

private:
  QDBusConnection& sessionBusConnection();
  QDBusConnection& systemBusConnection();

  std::optional<QDBusConnection> m_session;
  std::optional<QDBusConnection> m_system;
};
