#pragma once

// The hub switcher's state: the user's own and shared hubs, the one marked
// active (the stored choice as read at the last load, else the first hub)
// and the switch to another hub through the account's ActiveHubStore.

#include "core/services/devices/hub_devices_service.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class HubSwitcherController : public QObject {
  Q_OBJECT
public:
  explicit HubSwitcherController(QObject* parent = nullptr);

  const QList<MyHub>& hubs() const { return m_hubs; }
  bool isLoading() const { return m_loading; }
  // The failed load's text in the language shown when it is read.
  std::optional<QString> errorText() const;
  const QString& activeHubId() const { return m_activeId; }
  bool isActive(const MyHub& hub) const { return !m_activeId.isEmpty() && hub.id == m_activeId; }

  QCoro::Task<> load();
  // Nothing for the hub that is already active.
  QCoro::Task<> switchTo(MyHub hub);

signals:
  void changed();
  // A snack bar for the page's own messenger.
  void message(const QString& text);

private:
  QList<MyHub> m_hubs;
  bool m_loading = true;
  bool m_failed = false;
  QString m_activeId;
};
