/*
 * Bumps the shared revision before notifying, so a listener already reads the new number.
 */
#include "core/services/notification_inbox_events.h"

NotificationInboxEvents& NotificationInboxEvents::instance() {
  static NotificationInboxEvents events;
  return events;
}

void NotificationInboxEvents::announce() {
  ++m_revision;
  notifyListeners();
}
