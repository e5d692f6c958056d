#include "features/messages/services/starred_mirror.h"

#include "core/runtime/async.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/shared/services/storage/preferences.h"
#include "features/messages/data/starred_messages_api.h"

#include <QVariantMap>

#include <exception>

namespace {

void setPending(const QString& userId, const QStringList& ids) {
  Preferences& prefs = Preferences::instance();
  if (ids.isEmpty())
    (void)prefs.removeAll({StarredMirror::pendingKey(userId)});
  else
    (void)prefs.setStringList(StarredMirror::pendingKey(userId), ids);
}

void addPending(const QString& userId, const QString& id) {
  QStringList ids = StarredMirror::pendingUnstars(userId);
  if (!ids.contains(id)) ids.append(id);
  setPending(userId, ids);
}

void dropPending(const QString& userId, const QString& id) {
  QStringList ids = StarredMirror::pendingUnstars(userId);
  if (ids.removeAll(id) > 0) setPending(userId, ids);
}

QCoro::Task<bool> sendUnstar(QString id) {
  bool sent = false;
  try {
    sent = co_await StarredMessagesApi::unstar(id);
  } catch (const std::exception&) {
    sent = false;
  }
  co_return sent;
}

QCoro::Task<> sendStar(QString id) {
  try {
    (void)co_await StarredMessagesApi::star(id);
  } catch (const std::exception&) {
    // The next mirror sends it again.
  }
}

}  // namespace

QString StarredMirror::pendingKey(const QString& userId) { return QStringLiteral("messages_unstar_pending_") + userId; }

QStringList StarredMirror::pendingUnstars(const QString& userId) {
  if (userId.isEmpty()) return {};
  return Preferences::instance().getStringList(pendingKey(userId)).value_or(QStringList());
}

bool StarredMirror::isClientId(const QString& messageId) { return messageId.startsWith(QLatin1String("local-")); }

QCoro::Task<> StarredMirror::unstar(QString userId, QString messageId) {
  if (userId.isEmpty() || messageId.isEmpty()) co_return;
  co_await ChatLocalDb::unstarMessage(userId, messageId);
  if (isClientId(messageId)) co_return;
  // Marked first: a crash before the answer still keeps the unstar.
  addPending(userId, messageId);
  const bool sent = co_await sendUnstar(messageId);
  if (sent) dropPending(userId, messageId);
}

QCoro::Task<std::optional<QSet<QString>>> StarredMirror::sync(QString userId) {
  if (userId.isEmpty()) co_return std::nullopt;
  const QStringList waiting = pendingUnstars(userId);
  for (const QString& id : waiting) {
    const bool sent = co_await sendUnstar(id);
    if (sent) dropPending(userId, id);
  }
  const QStringList pendingList = pendingUnstars(userId);
  const QSet<QString> pending(pendingList.begin(), pendingList.end());

  std::optional<QList<StarredMessage>> server;
  try {
    server = co_await StarredMessagesApi::list();
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
  if (!server) co_return std::nullopt;

  QSet<QString> local = co_await ChatLocalDb::getStarredMessageIds(userId);
  QSet<QString> onServer;
  for (const StarredMessage& entry : *server) {
    if (entry.messageId.isEmpty()) continue;
    onServer.insert(entry.messageId);
    // An unstar that has not reached the server yet wins over its copy.
    if (pending.contains(entry.messageId) || local.contains(entry.messageId)) continue;
    const QVariantMap snapshot = entry.message ? entry.message->toSnapshot()
                                               : QVariantMap{{"id", entry.messageId}, {"messageId", entry.messageId}};
    co_await ChatLocalDb::starMessage(userId, entry.messageId, entry.otherUserId, snapshot);
    local.insert(entry.messageId);
  }
  for (const QString& id : std::as_const(local)) {
    if (id.isEmpty() || isClientId(id) || onServer.contains(id)) continue;
    fireAndForget(sendStar(id), QStringLiteral("messages.star"));
  }
  QSet<QString> starred = local;
  for (const QString& id : std::as_const(onServer))
    if (!pending.contains(id)) starred.insert(id);
  co_return starred;
}
