/*
 * Keeps two separate tallies of missed calls for the account. recordMissed, total and reset work
 * on counts held in memory, while missedCountFor counts afresh from the call history, using the
 * times in m_cleared. clearFor moves those times forward and writes them to the preferences, and
 * the constructor reads them back. m_clearedKey must be set before loadCleared runs.
 */
#include "core/services/calls/missed_call_service.h"

#include "core/services/calls/call_history_store.h"
#include "core/shared/services/auth/user_scope.h"
#include "core/shared/services/storage/preferences.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace {
QString peerKey(const QString& value) { return value.trimmed().toLower(); }
}  // namespace

MissedCallService& MissedCallService::instance() { return AccountSession::current().get<MissedCallService>(); }

MissedCallService::MissedCallService(AccountSession::Key key)
    : m_clearedKey(kClearedKeyPrefix + userScopeFor(key.session().userId())) {
  loadCleared();
}

void MissedCallService::loadCleared() {
  const std::optional<QString> text = Preferences::instance().getString(m_clearedKey);
  if (!text || text->trimmed().isEmpty()) return;
  const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
  if (!doc.isObject()) {
    qDebug().noquote() << "[MissedCallService] unreadable cleared times";
    return;
  }
  QHash<QString, qint64> cleared;
  const QJsonObject all = doc.object();
  for (auto it = all.begin(); it != all.end(); ++it) {
    // A mark is a whole number of milliseconds, as a number or as text.
    const QJsonValue v = it.value();
    bool ok = false;
    qint64 ms = 0;
    if (v.isDouble()) {
      const double d = v.toDouble();
      // Below 9.0e15 a double holds every whole number exactly and the cast fits. 1500.5 is
      // refused, and only that entry is skipped.
      ok = std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9.0e15;
      if (ok) ms = qint64(d);
    } else if (v.isString()) {
      ms = v.toString().trimmed().toLongLong(&ok);
    }
    if (ok) cleared.insert(it.key(), ms);
  }
  m_cleared.setValue(std::move(cleared));
}

void MissedCallService::storeCleared() const {
  QJsonObject all;
  const QHash<QString, qint64>& cleared = m_cleared.value();
  // JSON numbers are doubles, which is why loadCleared checks for whole values when it reads these
  // back.
  for (auto it = cleared.cbegin(); it != cleared.cend(); ++it) all.insert(it.key(), double(it.value()));
  if (!Preferences::instance().setString(m_clearedKey,
                                         QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact))))
    qDebug().noquote() << "[MissedCallService] could not keep the cleared times";
}

int MissedCallService::total() const {
  int sum = 0;
  for (int n : m_counts.value()) sum += n;
  return sum;
}

void MissedCallService::recordMissed(const QString& peerId) {
  // Changes a copy and sets it back, so the update goes through the notifier. The peer id is used
  // as given here, not through peerKey.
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
  // The later of the two marks applies: with 1000 for the id and 3000 for the e-mail, a call
  // started at 3000 is seen and one at 3001 counts.
  if (!id.isEmpty()) since = std::max(since, cleared.value(id, 0));
  if (!mail.isEmpty()) since = std::max(since, cleared.value(mail, 0));
  int count = 0;
  for (const CallHistoryLog& log : CallHistoryStore::instance().logs().value()) {
    if (log.outgoing) continue;
    if (log.outcome != u"missed") continue;
    const QString peerId = peerKey(log.peerId);
    const QString peerEmail = peerKey(log.peerEmail.value_or(QString()));
    // Each key is compared with both fields of the log, since either may hold the id or the
    // e-mail. The empty checks stop a missing key from matching logs that lack that field.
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
  bool changed = false;
  for (const QString& key : {peerKey(userId), peerKey(email)}) {
    // Marks only move forward, so an older time cannot bring seen calls back. The lowest possible
    // default lets a peer without a mark take any later time.
    if (key.isEmpty() || cleared.value(key, std::numeric_limits<qint64>::min()) >= ms) continue;
    cleared[key] = ms;
    changed = true;
  }
  if (!changed) return;
  // Must come before storeCleared, which writes what m_cleared holds.
  m_cleared.setValue(cleared);
  storeCleared();
}
