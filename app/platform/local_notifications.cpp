/*
 * Gives out the AppRoot's notification port and implements its default, which sets up without
 * effect and refuses the rest.
 */
#include "platform/local_notifications.h"

#include "core/runtime/service_owner.h"

LocalNotifications& LocalNotifications::instance() {
  return AppRoot::current().port<LocalNotifications, MissingLocalNotifications>();
}

void LocalNotifications::setInstance(std::unique_ptr<LocalNotifications> facility) {
  AppRoot::current().setPort(std::move(facility));
}

QCoro::Task<> MissingLocalNotifications::initialize() { co_return; }

QCoro::Task<> MissingLocalNotifications::show(LocalNotification) {
  throw LocalNotificationsUnavailable();
  // Never reached, but it makes this a coroutine, so the exception reaches whoever awaits the
  // task.
  co_return;
}

QCoro::Task<> MissingLocalNotifications::cancel(int) {
  throw LocalNotificationsUnavailable();
  co_return;
}
