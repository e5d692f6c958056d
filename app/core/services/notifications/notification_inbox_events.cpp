/*
 * Raises the revision before notifying, so listeners comparing revisions see the announcement's
 * own number.
 */
#include "core/services/notifications/notification_inbox_events.h"

#include "core/runtime/service_owner.h"

NotificationInboxEvents& NotificationInboxEvents::instance() { return AppRoot::current().get<NotificationInboxEvents>(); }

void NotificationInboxEvents::announce() {
  ++m_revision;
  notifyListeners();
}
