/*
 * Answers location and notification questions by asking D-Bus whether a well-known name has an
 * owner at that moment. Location is looked up on the system bus and notifications on the session
 * bus, and each connection is kept once it is there. The request methods show no prompt but run
 * the matching query again. In the Linux service knownNotificationPermission does the lookup, and
 * notificationPermission turns its empty answer into PermissionUnknown.
 */
#include "platform/permission_service.h"

#include "core/runtime/service_owner.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>

#include <optional>

namespace {

// A disconnected bus, a missing interface and a failed reply all count as "not owned", so callers
// cannot tell a broken bus from an absent service.
bool ownedOn(const QDBusConnection& bus, const QString& name) {
  QDBusConnectionInterface* registry = bus.isConnected() ? bus.interface() : nullptr;
  if (!registry) return false;
  const QDBusReply<bool> owned = registry->isServiceRegistered(name);
  return owned.isValid() && owned.value();
}

}  // namespace

PermissionService& PermissionService::instance() {
  return AppRoot::current().port<PermissionService, LinuxPermissionService>();
}

void PermissionService::setInstance(std::unique_ptr<PermissionService> service) {
  AppRoot::current().setPort<PermissionService>(std::move(service));
}

// Default for services that implement the throwing query; PermissionUnknown alone becomes nullopt,
// and other exceptions pass on to the caller.
QCoro::Task<std::optional<SystemNotificationPermission>> PermissionService::knownNotificationPermission() {
  try {
    const SystemNotificationPermission permission = co_await notificationPermission();
    co_return permission;
  } catch (const PermissionUnknown&) {
    co_return std::nullopt;
  }
}

LinuxPermissionService::LinuxPermissionService() = default;

LinuxPermissionService::LinuxPermissionService(QDBusConnection session, QDBusConnection system)
    : m_session(std::move(session)), m_system(std::move(system)) {}

// A connection given to the constructor fills the optional beforehand and is kept; otherwise the
// default bus is fetched once, here.
QDBusConnection& LinuxPermissionService::sessionBusConnection() {
  if (!m_session) m_session = QDBusConnection::sessionBus();
  return *m_session;
}

QDBusConnection& LinuxPermissionService::systemBusConnection() {
  if (!m_system) m_system = QDBusConnection::systemBus();
  return *m_system;
}

QCoro::Task<bool> LinuxPermissionService::isLocationServiceEnabled() {
  co_return ownedOn(systemBusConnection(), QStringLiteral("org.freedesktop.GeoClue2"));
}

QCoro::Task<SystemLocationPermission> LinuxPermissionService::locationPermission() {
  const bool running = co_await isLocationServiceEnabled();
  co_return running ? SystemLocationPermission::always : SystemLocationPermission::denied;
}

QCoro::Task<SystemLocationPermission> LinuxPermissionService::requestLocationPermission() {
  const SystemLocationPermission now = co_await locationPermission();
  co_return now;
}

// Turns the base class's direction round: here the throwing query rests on the optional one.
// Without this class's own knownNotificationPermission the two would call each other without end.
QCoro::Task<SystemNotificationPermission> LinuxPermissionService::notificationPermission() {
  const std::optional<SystemNotificationPermission> known = co_await knownNotificationPermission();
  if (!known) throw PermissionUnknown();
  const SystemNotificationPermission permission = *known;
  co_return permission;
}

// A desktop without a notification server is common enough (a bare window
// manager) that the settings page's status row must not throw to say so.
QCoro::Task<std::optional<SystemNotificationPermission>> LinuxPermissionService::knownNotificationPermission() {
  if (!ownedOn(sessionBusConnection(), QStringLiteral("org.freedesktop.Notifications"))) co_return std::nullopt;
  co_return SystemNotificationPermission::granted;
}

QCoro::Task<SystemNotificationPermission> LinuxPermissionService::requestNotificationPermission() {
  const SystemNotificationPermission now = co_await notificationPermission();
  co_return now;
}

QCoro::Task<bool> LinuxPermissionService::openAppSettings() { co_return false; }
