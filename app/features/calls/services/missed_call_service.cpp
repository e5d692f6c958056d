/*
 * Counts missed calls newer than the mark of when the user last looked at that person, and keeps
 * those marks in the preferences. A chain of notifications drives it: a history change or a new
 * set of marks raises m_revision, and that recomputes m_counts. Marks must therefore be set before
 * the revision is raised, or the recount reads the old ones. People are matched by trimmed,
 * lower-cased user id or e-mail, so a mark under either covers their calls.
 */
#include "features/calls/services/missed_call_service.h"

#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "features/calls/services/call_history_store.h"
#include "core/shared/services/auth/user_scope.h"
#include "core/shared/services/storage/preferences.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

QString personKey(const QString& value) { return value.trimmed().toLower(); }

// The outcome is compared exactly, so "Missed" would not count.
bool isUnseenCandidate(const CallHistoryLog& log) { return !log.outgoing && log.outcome == u"missed"; }

// Whether the row's own keys meet `keys`, without building them.
bool rowMatches(const CallHistoryLog& log, const QStringList& keys) {
  const QString id = personKey(log.peerId);
  const QString mail = personKey(log.peerEmail.value_or(QString()));
  for (const QString& key : keys)
    if ((!id.isEmpty() && id == key) || (!mail.isEmpty() && mail == key)) return true;
  return false;
}

// The newest mark among the keys wins: 1000 under the id and 5000 under the e-mail give 5000.
// Without a mark the result is 0, so every call after the epoch is unseen.
qint64 latestMark(const QHash<QString, qint64>& marks, const QStringList& keys) {
  qint64 seen = 0;
  for (const QString& key : keys) seen = std::max(seen, marks.value(key, 0));
  return seen;
}

}  // namespace

MissedCallService& MissedCallService::instance() { return AccountSession::current().get<MissedCallService>(); }

MissedCallService::MissedCallService(AccountSession::Key key)
    : m_history(key.session().get<CallHistoryStore>()),
      m_clearedKey(kClearedKeyPrefix + userScopeFor(key.session().userId())) {
  QObject::connect(&m_history.logs(), &ChangeNotifier::changed, &m_revision,
                   [this] { m_revision.setValue(m_revision.value() + 1); });
  QObject::connect(&m_revision, &ChangeNotifier::changed, &m_counts, [this] { recount(); });
  // Runs after both connections are made, so the revision it raises also produces the first
  // counts.
  load();
}

QStringList MissedCallService::keysFor(const QString& userId, const QString& email) {
  QStringList keys;
  for (const QString& raw : {userId, email}) {
    const QString key = personKey(raw);
    if (!key.isEmpty() && !keys.contains(key)) keys << key;
  }
  return keys;
}

void MissedCallService::load() {
  QHash<QString, qint64> marks;
  const std::optional<QString> text = Preferences::instance().getString(m_clearedKey);
  const QJsonDocument doc = text ? QJsonDocument::fromJson(text->toUtf8()) : QJsonDocument();
  if (doc.isObject()) {
    const QJsonObject all = doc.object();
    for (auto it = all.begin(); it != all.end(); ++it) {
      // A mark is a whole number of milliseconds, as a number or as text.
      const QJsonValue v = it.value();
      bool ok = false;
      qint64 ms = 0;
      if (v.isDouble()) {
        const double d = v.toDouble();
        // Below 9.0e15 a double holds every whole number exactly, so the conversion loses nothing.
        // 1700.0 is taken, while 1700.5 is refused.
        ok = std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9.0e15;
        if (ok) ms = qint64(d);
      } else if (v.isString()) {
        ms = v.toString().trimmed().toLongLong(&ok);
      }
      // A bad entry is skipped alone; the other marks still load.
      if (ok) marks.insert(it.key(), ms);
    }
  } else if (text && !text->trimmed().isEmpty()) {
    qDebug().noquote() << "[MissedCallService] unreadable cleared times";
  }
  m_cleared.setValue(std::move(marks));
  m_revision.setValue(m_revision.value() + 1);
}

// Dropping the marks first keeps the old ones from surviving if the stored text is absent or
// unreadable.
void MissedCallService::reset() {
  m_cleared.setValue({});
  m_revision.setValue(m_revision.value() + 1);
  load();
}

void MissedCallService::storeCleared() const {
  QJsonObject all;
  const QHash<QString, qint64>& cleared = m_cleared.value();
  for (auto it = cleared.cbegin(); it != cleared.cend(); ++it) all.insert(it.key(), double(it.value()));
  if (!Preferences::instance().setString(m_clearedKey,
                                         QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact))))
    qDebug().noquote() << "[MissedCallService] could not keep the cleared times";
}

// Rebuilds the whole table on each revision, so a person whose calls are all seen simply has no
// entry.
void MissedCallService::recount() {
  QHash<QString, int> counts;
  const QHash<QString, qint64>& marks = m_cleared.value();
  for (const CallHistoryLog& log : m_history.logs().value()) {
    if (!isUnseenCandidate(log)) continue;
    // Strictly later: a call that started at the very millisecond of the mark is already seen.
    if (log.startedAt.toMSecsSinceEpoch() > latestMark(marks, keysFor(log.peerId, log.peerEmail.value_or(QString()))))
      counts[log.peerId] += 1;
  }
  m_counts.setValue(std::move(counts));
}

int MissedCallService::total() const {
  int sum = 0;
  for (int n : m_counts.value()) sum += n;
  return sum;
}

void MissedCallService::recordMissed(const QString& peerId) {
  // The lambda captures nothing and takes its values as parameters, which are copied into the
  // coroutine. Captures would be gone with the temporary lambda once the coroutine suspends. The
  // badge follows when the history reports its change.
  fireAndForget(
      [](CallHistoryStore* history, QString peer) -> QCoro::Task<> {
        (void)co_await history->recordMissed(QString(), false, peer, peer);
      }(&m_history, peerId),
      QStringLiteral("calls.missed.record"));
}

// Counts straight from the history instead of m_counts, because a row may match by e-mail under
// another person id. With the keys "u1" and "a@b", a row of "u9" with the e-mail "A@B" counts too.
int MissedCallService::missedCountFor(const QString& userId, const QString& email) const {
  const QStringList keys = keysFor(userId, email);
  if (keys.isEmpty()) return 0;
  const qint64 seen = latestMark(m_cleared.value(), keys);
  int count = 0;
  for (const CallHistoryLog& log : m_history.logs().value())
    if (isUnseenCandidate(log) && log.startedAt.toMSecsSinceEpoch() > seen && rowMatches(log, keys)) ++count;
  return count;
}

void MissedCallService::clearFor(const QString& userId, const QString& email, std::optional<QDateTime> at) {
  const QStringList keys = keysFor(userId, email);
  if (keys.isEmpty()) return;
  qint64 mark = (at ? *at : Clock::instance().nowUtc()).toMSecsSinceEpoch();
  // Raises the mark to the person's newest missed call: with now at 1000 and a call stamped 1500
  // the mark becomes 1500, and that call is seen.
  for (const CallHistoryLog& log : m_history.logs().value())
    if (isUnseenCandidate(log) && rowMatches(log, keys)) mark = std::max(mark, log.startedAt.toMSecsSinceEpoch());
  QHash<QString, qint64> marks = m_cleared.value();
  bool changed = false;
  for (const QString& key : keys) {
    const auto it = marks.constFind(key);
    // A key with an equal or later mark keeps it, so an older `at` never brings badges back.
    if (it != marks.constEnd() && *it >= mark) continue;
    marks.insert(key, mark);
    changed = true;
  }
  // With no mark moved, listeners are not woken and nothing is written.
  if (!changed) return;
  m_cleared.setValue(std::move(marks));
  m_revision.setValue(m_revision.value() + 1);
  storeCleared();
}
