#pragma once

// The counts that badges show everywhere: unread direct messages and
// incoming connection requests. Never negative; listeners hear only changes.
// Both go back to 0 when the active account changes.

#include "core/app_root/account_session.h"
#include "core/runtime/value_notifier.h"

#include <QDateTime>

#include <qcoro/qcorotask.h>

#include <optional>

class UnreadService {
public:
  explicit UnreadService(AccountSession::Key) {}
  static UnreadService& instance();

  ValueNotifier<int>& dmCount() { return m_dmCount; }
  ValueNotifier<int>& incomingConnCount() { return m_incomingConnCount; }

  // A total counted from the conversations' counts (the store's, the
  // server's, the messages page's).
  int setDmCount(int count);
  // One message more, heard live.
  int incrementDmCount();
  // How many totals have been set: a count read from before the last total
  // is older than the badge; one read before a live message is not.
  quint64 dmTotalsSet() const { return m_dmTotalsSet; }
  int setIncomingConnCount(int count);

private:
  friend class ConnectionNotificationService;
  int showDmCount(int count);
  ValueNotifier<int> m_dmCount{0};
  quint64 m_dmTotalsSet = 0;
  ValueNotifier<int> m_incomingConnCount{0};
  // The connection requests' refresh, kept with the counts.
  ValueNotifier<bool> m_hasNewConnectionEvent{false};
  bool m_refreshing = false;
  std::optional<QDateTime> m_lastRefresh;
};

// Keeps the incoming-request count and the new-connection badge up to date,
// in the signed-in account's unread service.
class ConnectionNotificationService {
public:
  static constexpr qint64 refreshIntervalMs = 30000;

  static ValueNotifier<bool>& hasNewConnectionEvent();
  static void syncIncomingCount(int count);
  // The badge stays on while requests are still waiting.
  static void markRequestsViewed();
  // Fetches the incoming requests at most once per 30 s after a success;
  // never throws.
  static QCoro::Task<> refreshIncomingCount();
};
