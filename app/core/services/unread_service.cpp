/*
 * Holds the unread message and incoming request counts as observable values, plus a flag for
 * waiting connection requests. A refresh fetches the incoming list for the signed-in user, at most
 * one at a time and not more often than the set interval, then updates count and flag together. An
 * account scope callback clears all of it.
 */
#include "core/services/unread_service.h"

#include "core/runtime/clock.h"
#include "core/shared/services/auth/auth_storage.h"
#include "features/connections/services/connections_api.h"

#include <QDebug>

#include <algorithm>
#include <exception>

UnreadService::UnreadService() : m_scope(AccountScope::add(QStringLiteral("UnreadService"), [this] {
        reset();
        ConnectionNotificationService::forgetAccount();
      })) {}

UnreadService& UnreadService::instance() {
  // Allocated once and never deleted, so it outlives static destruction at exit.
  static UnreadService* service = new UnreadService();
  return *service;
}

// Negative input is stored as 0, and the return value is what was stored: setDmCount(-3) gives 0.
int UnreadService::setDmCount(int count) {
  m_dmCount.setValue(std::max(count, 0));
  return m_dmCount.value();
}

int UnreadService::incrementDmCount() { return setDmCount(m_dmCount.value() + 1); }

int UnreadService::setIncomingConnCount(int count) {
  m_incomingConnCount.setValue(std::max(count, 0));
  return m_incomingConnCount.value();
}

void UnreadService::reset() {
  m_dmCount.setValue(0);
  m_incomingConnCount.setValue(0);
}

ValueNotifier<bool>& ConnectionNotificationService::hasNewConnectionEvent() {
  static auto* flag = new ValueNotifier<bool>(false);
  return *flag;
}

void ConnectionNotificationService::syncIncomingCount(int count) {
  UnreadService::instance().setIncomingConnCount(count);
  hasNewConnectionEvent().setValue(count >= 1);
}

void ConnectionNotificationService::markRequestsViewed() {
  hasNewConnectionEvent().setValue(UnreadService::instance().incomingConnCount().value() >= 1);
}

QCoro::Task<> ConnectionNotificationService::refreshIncomingCount() {
  const AuthSession session = co_await AuthStorage::read();
  if (session.userId.value_or(QString()).isEmpty()) co_return;
  const QDateTime now = Clock::instance().nowUtc();
  if (s_refreshing) co_return;
  if (s_lastRefresh) {
    const qint64 since = s_lastRefresh->msecsTo(now);
    // A negative gap means the clock was set back. The refresh then goes ahead instead of waiting
    // for the old time to come round again.
    if (since >= 0 && since < refreshIntervalMs) co_return;
  }
  s_refreshing = true;
  // Taken before the request, so that an answer arriving after an account change can be recognised
  // and dropped.
  const quint64 epoch = AccountScope::epoch();
  try {
    const auto incoming = co_await ConnectionsApi::list(QStringLiteral("incoming"));
    // Another account's requests are not this one's badge.
    if (AccountScope::isCurrent(epoch)) {
      // Stamped only on success, so a failed or dropped refresh does not hold back the next
      // attempt.
      s_lastRefresh = Clock::instance().nowUtc();
      syncIncomingCount(static_cast<int>(incoming.size()));
    }
  } catch (const std::exception& e) {
    qDebug().noquote() << "[ConnectionNotificationService] refresh failed: " << e.what();
  } catch (...) {
    qDebug().noquote() << "[ConnectionNotificationService] refresh failed: unknown error";
  }
  s_refreshing = false;
}

void ConnectionNotificationService::forgetAccount() {
  // Lets the next account refresh at once instead of waiting out the previous one's interval.
  s_lastRefresh.reset();
  hasNewConnectionEvent().setValue(false);
}
