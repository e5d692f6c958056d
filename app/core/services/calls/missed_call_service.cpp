#include "core/services/calls/missed_call_service.h"

#include "core/services/calls/call_history_store.h"

#include <QDateTime>

#include <algorithm>

namespace {
QString peerKey(const QString& value) { return value.trimmed().toLower(); }
}  // namespace

MissedCallService& MissedCallService::instance() { return AccountSession::current().get<MissedCallService>(); }

MissedCallService::MissedCallService(AccountSession::Key) {}

int MissedCallService::total() const {
  int sum = 0;
  for (int n : m_counts.value()) sum += n;
  return sum;
}

void MissedCallService::recordMissed(const QString& peerId) {
  auto counts = m_counts.value();
  counts[peerId] += 1;
  m_counts.setValue(counts);
}

int MissedCallService::missedCountFor(const QString& userId, const QString& email) const {
  const QString id = peerKey(userId);
  const QString mail = peerKey(email);
  if (id.isEmpty() && mail.isEmpty()) return 0;
  const QHash<QString, qint64>& cleared = m_cleared.value();
  qint64 since = 0;
  if (!id.isEmpty()) since = std::max(since, cleared.value(id, 0));
  if (!mail.isEmpty()) since = std::max(since, cleared.value(mail, 0));
  int count = 0;
  for (const CallHistoryLog& log : CallHistoryStore::instance().logs().value()) {
    if (log.outgoing) continue;
    if (log.outcome != u"missed") continue;
    const QString peerId = peerKey(log.peerId);
    const QString peerEmail = peerKey(log.peerEmail.value_or(QString()));
    const bool matches = (!id.isEmpty() && (peerId == id || peerEmail == id)) ||
                         (!mail.isEmpty() && (peerEmail == mail || peerId == mail));
    if (!matches) continue;
    if (log.startedAt.toMSecsSinceEpoch() <= since) continue;
    ++count;
  }
  return count;
}

void MissedCallService::clearFor(const QString& userId, const QString& email, const QDateTime& at) {
  auto cleared = m_cleared.value();
  const qint64 ms = at.toMSecsSinceEpoch();
  for (const QString& key : {peerKey(userId), peerKey(email)})
    if (!key.isEmpty()) cleared[key] = std::max(cleared.value(key, 0), ms);
  m_cleared.setValue(cleared);
}
