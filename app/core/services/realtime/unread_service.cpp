/*
 * Holds the badge counts in the account session's UnreadService and lets
 * ConnectionNotificationService fill the connection part, from a given count or from a throttled
 * fetch. Setters clamp to zero and return the value shown.
 */
#include "core/services/realtime/unread_service.h"

#include "core/runtime/clock.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/services/connections/connections_api.h"

#include <QDebug>

#include <algorithm>
#include <exception>

UnreadService& UnreadService::instance() { return AccountSession::current().get<UnreadService>(); }

int UnreadService::setDmCount(int count) {
  // Only totals raise this counter; incrementDmCount() goes straight to showDmCount() and leaves
  // it alone.
  ++m_dmTotalsSet;
  return showDmCount(count);
}

int UnreadService::incrementDmCount() { return showDmCount(m_dmCount.value() + 1); }

int UnreadService::showDmCount(int count) {
  m_dmCount.setValue(std::max(count, 0));
  return m_dmCount.value();
}

int UnreadService::setIncomingConnCount(int count) {
  m_incomingConnCount.setValue(std::max(count, 0));
  return m_incomingConnCount.value();
}

ValueNotifier<bool>& ConnectionNotificationService::hasNewConnectionEvent() {
  return UnreadService::instance().m_hasNewConnectionEvent;
}

void ConnectionNotificationService::syncIncomingCount(int count) {
  UnreadService::instance().setIncomingConnCount(count);
  hasNewConnectionEvent().setValue(count >= 1);
}

// Derived from the stored count, so viewing 2 waiting requests leaves the badge on.
void ConnectionNotificationService::markRequestsViewed() {
  hasNewConnectionEvent().setValue(UnreadService::instance().incomingConnCount().value() >= 1);
}

QCoro::Task<> ConnectionNotificationService::refreshIncomingCount() {
  const AuthSession session = co_await AuthStorage::read();
  if (session.userId.value_or(QString()).isEmpty()) co_return;
  const SessionGuard account;
  if (!account) co_return;
  UnreadService& unread = UnreadService::instance();
  const QDateTime now = Clock::instance().nowUtc();
  // Tested after the session read, with no await before the flag is set, so two overlapping calls
  // cannot both fetch.
  if (unread.m_refreshing) co_return;
  if (unread.m_lastRefresh) {
    const qint64 since = unread.m_lastRefresh->msecsTo(now);
    if (since >= 0 && since < refreshIntervalMs) co_return;
  }
  unread.m_refreshing = true;
  try {
    const auto incoming = co_await ConnectionsApi::list(QStringLiteral("incoming"));
    // Another account's requests are not this one's badge (and its service is gone).
    if (!account) co_return;
    // Set only on success, so a failed fetch may be repeated without waiting 30 s.
    unread.m_lastRefresh = Clock::instance().nowUtc();
    syncIncomingCount(static_cast<int>(incoming.size()));
  } catch (const std::exception& e) {
    qDebug().noquote() << "[ConnectionNotificationService] refresh failed: " << e.what();
  } catch (...) {
    // Offline: the badge is refreshed on a later attempt.
    qDebug().noquote() << "[ConnectionNotificationService] refresh failed: unknown error";
  }
  // After an account change the reference is no longer valid, so the flag is cleared only while
  // the guard holds.
  if (account) unread.m_refreshing = false;
}

