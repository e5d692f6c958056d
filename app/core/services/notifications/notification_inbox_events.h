#pragma once

// Announces that the server-side notification inbox changed. The device
// hub's "inboxChanged" event and the inbox itself announce; listeners that
// announce remember the revision their own announcement gets and skip it.

#include "core/runtime/value_notifier.h"

class NotificationInboxEvents : public ChangeNotifier {
  Q_OBJECT
  friend class AppRoot;
public:
  static NotificationInboxEvents& instance();
  int revision() const { return m_revision; }
  void announce();

private:
  NotificationInboxEvents() = default;
  int m_revision = 0;
};
