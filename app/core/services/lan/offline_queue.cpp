#include "core/services/lan/offline_queue.h"

#include "core/shared/services/app_data_cache.h"
#include "core/shared/utils/checked_integer.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>
#include <stdexcept>

namespace {

QString queueText(const QJsonValue& v) { return v.isString() ? v.toString() : QString(); }

QueuedToggle queueItemFromJson(const QJsonObject& obj) {
  QueuedToggle item;
  item.deviceId = queueText(obj.value(u"deviceId"));
  item.socketId = queueText(obj.value(u"socketId"));
  item.status = obj.value(u"status").isBool() && obj.value(u"status").toBool();
  if (const auto ts = CheckedInteger::exact(obj.value(u"ts"))) item.ts = *ts;
  return item;
}

QJsonObject queueItemToJson(const QueuedToggle& item) {
  return QJsonObject{{"deviceId", item.deviceId}, {"socketId", item.socketId}, {"status", item.status},
                     {"ts", item.ts}};
}

}  // namespace

QVariantMap QueuedToggle::toMap() const { return queueItemToJson(*this).toVariantMap(); }

QueuedToggle QueuedToggle::fromMap(const QVariantMap& map) { return queueItemFromJson(QJsonObject::fromVariantMap(map)); }

OfflineQueue::OfflineQueue(AccountSession::Key) {}

OfflineQueue& OfflineQueue::instance() { return AccountSession::current().get<OfflineQueue>(); }

QCoro::Task<QList<QueuedToggle>> OfflineQueue::read() {
  const std::optional<QJsonObject> stored = co_await AppDataCache::instance().readJson(QString::fromLatin1(cacheKey));
  QList<QueuedToggle> out;
  if (!stored) co_return out;
  for (const QJsonValue& v : stored->value(u"items").toArray())
    if (v.isObject()) out.append(queueItemFromJson(v.toObject()));
  co_return out;
}

QCoro::Task<> OfflineQueue::write(QList<QueuedToggle> items) {
  QJsonArray list;
  for (const QueuedToggle& item : items) list.append(queueItemToJson(item));
  QJsonObject stored;
  stored.insert(QStringLiteral("items"), list);
  const bool kept = co_await AppDataCache::instance().writeJson(QString::fromLatin1(cacheKey), stored);
  if (!kept) throw OfflineQueueStoreError("the offline queue could not be stored");
}

QCoro::Task<> OfflineQueue::enqueueToggle(QString deviceId, QString socketId, bool status, qint64 ts) {
  const SessionGuard account;
  auto guard = co_await m_lock.lock();
  if (!account) throw std::runtime_error("the account changed while queueing");
  QList<QueuedToggle> list = co_await read();
  // The cache is the active user's: another account must not get this list.
  if (!account) throw std::runtime_error("the account changed while queueing");
  const QList<QueuedToggle> before = list;
  const QueuedToggle item{deviceId, socketId, status, ts};
  list.removeIf([&](const QueuedToggle& other) { return other.key() == item.key(); });
  list.append(item);
  bool stored = true;
  try {
    co_await write(list);
  } catch (const OfflineQueueStoreError&) {
    stored = false;
  }
  if (stored) co_return;
  // The cache keeps an entry it could not store for this run: put the old
  // list back there, so a command the user was told is not kept never
  // replays.
  try {
    co_await write(before);
  } catch (...) {
    // The failure the caller gets below is the one that counts.
    qDebug() << "[OfflineQueue] the earlier list could not be put back either";
  }
  throw OfflineQueueStoreError("the offline queue could not be stored");
}

QCoro::Task<> OfflineQueue::discard(QString deviceId, QString socketId) {
  const SessionGuard account;
  auto guard = co_await m_lock.lock();
  if (!account) co_return;
  QList<QueuedToggle> list = co_await read();
  if (!account) co_return;
  const QString key = QueuedToggle{deviceId, socketId, false, 0}.key();
  if (list.removeIf([&](const QueuedToggle& item) { return item.key() == key; }) == 0) co_return;
  co_await write(list);
}

QCoro::Task<int> OfflineQueue::length() {
  auto guard = co_await m_lock.lock();
  const QList<QueuedToggle> list = co_await read();
  co_return static_cast<int>(list.size());
}

QCoro::Task<QList<QueuedToggle>> OfflineQueue::items() {
  auto guard = co_await m_lock.lock();
  QList<QueuedToggle> list = co_await read();
  co_return list;
}

QCoro::Task<int> OfflineQueue::flush(Sender send, Superseded superseded) {
  // Held across the sends: a command queued meanwhile waits for the kept
  // items to be written back and is then added to them, never overwritten.
  const SessionGuard account;
  auto guard = co_await m_lock.lock();
  if (!account) co_return 0;
  const QList<QueuedToggle> list = co_await read();
  if (list.isEmpty()) co_return 0;
  QList<QueuedToggle> kept;
  int sent = 0;
  bool dropped = false;
  for (const QueuedToggle& item : list) {
    // The session's services, the predicate's owner among them, go with it.
    if (!account) co_return sent;
    if (superseded && superseded(item)) {
      dropped = true;
      continue;
    }
    bool ok = false;
    try {
      ok = co_await send(item);
    } catch (...) {
      // Not sent: the command stays queued for the next flush.
      ok = false;
    }
    if (ok) ++sent;
    else kept.append(item);
  }
  // After a change of account the list stays with its own user, untouched.
  if (account && (sent > 0 || dropped)) co_await write(kept);
  co_return sent;
}
