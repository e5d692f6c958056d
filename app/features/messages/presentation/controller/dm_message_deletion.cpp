/*
 * Deletes and stars rows of the open direct thread, choosing the route by whether a row has a
 * server id. Rows with one go through deleteOnServer; others leave locally, with an entry in
 * m_pending when the text may still reach the server. onTextEcho later matches that entry and
 * deletes quietly by the new id. The selection methods keep row keys and feed the matching rows on
 * one at a time. Coroutines hold a QPointer, because the object can be gone when a wait ends.
 */
#include "features/messages/presentation/controller/dm_message_deletion.h"

#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/message_service.h"
#include "core/shared/services/signalr/dms_signalr_service.h"
#include "features/messages/data/chat_outbox.h"
#include "features/messages/data/direct_messages_api.h"
#include "features/messages/data/dm_hub_link.h"
#include "features/messages/data/dm_message_merge.h"
#include "features/messages/data/dm_row_values.h"
#include "features/messages/data/message_kind.h"
#include "features/messages/data/message_row.h"
#include "features/messages/data/open_thread_rows.h"
#include "l10n/keys/msg.h"

#include <QPointer>

#include <exception>
#include <utility>

namespace {

const AppLocalizations& deletionTexts() { return AppLocalizationScope::instance().current(); }

QString deletionField(const QVariantMap& row, const char* key) {
  return DmRow::text(row.value(QLatin1String(key))).trimmed();
}

}  // namespace

DmMessageDeletion::DmMessageDeletion(QString userId, QObject* parent) : QObject(parent), m_userId(std::move(userId)) {
  // When the session is destroyed, the thread pointer and pending deletions are dropped, so a late
  // echo finds no entry. With `this` as context, the connection ends if this object goes first.
  if (AccountSession* session = m_session.get())
    QObject::connect(session, &QObject::destroyed, this, [this] {
      m_rows = nullptr;
      m_peer.reset();
      m_pending.clear();
    });
}

DmMessageDeletion::~DmMessageDeletion() = default;

void DmMessageDeletion::setPorts(Ports ports) { m_ports = std::move(ports); }

void DmMessageDeletion::show(const QString& text) const {
  if (m_ports.showMessage)
    m_ports.showMessage(text);
  else
    MessageService::show(text);
}

void DmMessageDeletion::openConversation(const QString& peerUserId, OpenThreadRows* rows) {
  // Reopening the same peer keeps the selection but takes the new rows pointer, which is borrowed:
  // closeConversation has to come before the rows are destroyed.
  const bool same = m_peer && *m_peer == peerUserId;
  m_peer = peerUserId.isEmpty() ? std::nullopt : std::optional<QString>(peerUserId);
  m_rows = m_peer ? rows : nullptr;
  if (!same) exitSelection();
}

void DmMessageDeletion::closeConversation() {
  m_peer.reset();
  m_rows = nullptr;
  exitSelection();
}

// Skips client-made ids, so a row with an empty messageId and id "local-7" gives an empty string,
// which sends deleteMessage down its local path.
QString DmMessageDeletion::deleteId(const QVariantMap& row) {
  for (const char* key : {"messageId", "id"}) {
    const QString id = deletionField(row, key);
    if (!id.isEmpty() && !id.startsWith(QLatin1String("local-")) && !dmIsClientId(id, deletionField(row, "localId")))
      return id;
  }
  return {};
}

// The thread is touched only while `peer` is still open, since the user may have switched during a
// wait; the database removal is started either way and not awaited. An empty id does nothing, so
// callers may pass a missing localId.
void DmMessageDeletion::removeRow(const QString& peer, const QString& id) {
  if (id.isEmpty()) return;
  if (m_rows && m_peer == peer) m_rows->remove(id);
  fireAndForget(ChatLocalDb::removeMessageRow(m_userId, id), QStringLiteral("dm_delete.remove"));
  emit removed(peer, id);
}

QCoro::Task<> DmMessageDeletion::deleteMessage(QVariantMap row, bool forEveryone) {
  const QPointer<DmMessageDeletion> self(this);
  if (!m_session) co_return;
  const QString serverId = deleteId(row);
  const QString localId = deletionField(row, "localId");
  const QString rowId = deletionField(row, "id");
  const QString from = deletionField(row, "from");
  // The peer is the other side: the recipient of an own row, the sender of a received one.
  const QString peer = from == m_userId ? deletionField(row, "to") : from;
  if (!serverId.isEmpty()) {
    co_await deleteOnServer(serverId, forEveryone, false, peer, localId);
    co_return;
  }
  if (localId.isEmpty() && rowId.isEmpty()) co_return;
  const bool failed = deletionField(row, "sendStatus") == QLatin1String("failed");
  if (isSentAsMedia(MessageRow::kind(row)) && !failed) {
    // Its echo would come too late to stop the peer from getting it.
    show(deletionTexts().text(tx::msgStillSending));
    co_return;
  }
  if (!isSentAsMedia(MessageRow::kind(row))) {
    // A text with localId "obx-5" whose cancel succeeds leaves no pending entry. If cancel returns
    // false, or the id has another prefix, the text may already be on its way, so unless it failed
    // an entry waits for its echo.
    const bool inOutbox = localId.startsWith(QLatin1String("obx-"));
    bool takenBack = false;
    if (inOutbox) {
      const bool cancelled = co_await ChatOutbox::instance().cancel(localId, m_userId);
      if (!self) co_return;
      takenBack = cancelled;
    }
    // Only a text that never left needs no deletion on the server later.
    if (!takenBack && !failed) queuePending(row, forEveryone);
  }
  removeRow(peer, localId);
  if (rowId != localId) removeRow(peer, rowId);
}

// The hub is used only if REST did not settle the deletion. `quiet` serves onTextEcho: those rows
// already left under their local ids, so no message is shown and no row removed.
QCoro::Task<> DmMessageDeletion::deleteOnServer(QString messageId, bool forEveryone, bool quiet, QString peer,
                                                QString localId) {
  const QPointer<DmMessageDeletion> self(this);
  bool gone = false;
  try {
    co_await DirectMessagesApi::deleteMessage(m_userId, messageId, forEveryone);
    gone = true;
  } catch (const ApiException& e) {
    // The server no longer has it: gone all the same.
    gone = e.status() == 404;
  } catch (const std::exception&) {
    // Not gone on the server: the hub is tried next, and the user told when it fails too.
  }
  if (!self || !m_session) co_return;
  if (!gone) {
    const bool up = co_await dmEnsureHubConnected();
    if (!self) co_return;
    if (!up) {
      if (!quiet) show(deletionTexts().text(tx::msgDeleteMessageReconnect));
      co_return;
    }
    try {
      co_await DMSSignalRService::instance().deleteMessage(messageId, forEveryone);
      gone = true;
    } catch (const std::exception& e) {
      if (self && !quiet) show(deletionTexts().text(tx::msgDeleteMessageFailed, QString::fromUtf8(e.what())));
    }
    if (!self || !gone) co_return;
  }
  if (quiet) co_return;
  removeRow(peer, messageId);
  if (!localId.isEmpty() && localId != messageId) removeRow(peer, localId);
}

void DmMessageDeletion::queuePending(const QVariantMap& row, bool forEveryone) {
  Pending entry;
  entry.to = deletionField(row, "to");
  // Unlike `to`, the body is not trimmed here, because onTextEcho compares it exactly.
  entry.body = DmRow::text(row.value(QStringLiteral("body")));
  if (entry.body.isEmpty()) entry.body = DmRow::text(row.value(QStringLiteral("text")));
  QVariant at = row.value(QStringLiteral("timestamp"));
  if (!DmRow::isPresent(at)) at = row.value(QStringLiteral("createdDate"));
  entry.at = dmMessageTimestamp(at);
  entry.forEveryone = forEveryone;
  const QString localId = deletionField(row, "localId");
  // A repeated request for the same text replaces its entry, so the latest forEveryone counts.
  // Without a localId, recipient, body and time together identify the text.
  entry.key = !localId.isEmpty()
                  ? QStringLiteral("local:") + localId
                  : QStringLiteral("sig:%1|%2|%3").arg(entry.to, entry.body, entry.at.toString(Qt::ISODateWithMs));
  for (Pending& p : m_pending)
    if (p.key == entry.key) {
      p = entry;
      return;
    }
  m_pending.append(entry);
}

// The entry has no server id, so recipient, exact body and time must match. With the 10000 ms
// window, a text stamped 12:00:00.000 matches an echo at 12:00:10.000 but not at 12:00:10.001. The
// first match is used up and the loop ends, so two equal texts need two echoes.
void DmMessageDeletion::onTextEcho(const QString& to, const QString& body, const QDateTime& at,
                                   const QString& messageId) {
  if (messageId.isEmpty() || m_pending.isEmpty() || !m_session) return;
  for (int i = 0; i < m_pending.size(); ++i) {
    const Pending& p = m_pending.at(i);
    if (p.to != to || p.body != body || !p.at.isValid() || !at.isValid()) continue;
    if (qAbs(p.at.msecsTo(at)) > echoWindowMs) continue;
    // Copied first, because `p` refers into the list and is invalid after removeAt.
    const bool forEveryone = p.forEveryone;
    // Taken out before the delete starts, so it cannot run twice.
    m_pending.removeAt(i);
    fireAndForget(deleteOnServer(messageId, forEveryone, true, to, QString()), QStringLiteral("dm_delete.pending"));
    return;
  }
}

// --- selection

void DmMessageDeletion::enterSelection(const QVariantMap& row) {
  const QString key = dmMessageKey(row);
  if (key.isEmpty()) return;
  m_selectionMode = true;
  m_selected = {key};
  emit selectionChanged();
}

void DmMessageDeletion::toggleSelection(const QVariantMap& row) {
  const QString key = dmMessageKey(row);
  if (key.isEmpty()) return;
  if (!m_selected.remove(key)) m_selected.insert(key);
  if (m_selected.isEmpty()) m_selectionMode = false;
  emit selectionChanged();
}

void DmMessageDeletion::exitSelection() {
  if (!m_selectionMode && m_selected.isEmpty()) return;
  m_selectionMode = false;
  m_selected.clear();
  emit selectionChanged();
}

// Walks the thread rather than the key set, so keys whose rows have left give nothing. The maps
// are copies and stay usable while deletions change the thread.
QVariantList DmMessageDeletion::selectedRows() const {
  QVariantList out;
  if (!m_rows) return out;
  for (const ThreadRow& item : m_rows->rows())
    if (m_selected.contains(item.key())) out.append(item.toMap());
  return out;
}

bool DmMessageDeletion::selectionAllMine() const {
  const QVariantList rows = selectedRows();
  for (const QVariant& item : rows)
    if (deletionField(item.toMap(), "from") != m_userId) return false;
  return !rows.isEmpty();
}

QCoro::Task<> DmMessageDeletion::deleteSelected(bool forEveryone) {
  const QPointer<DmMessageDeletion> self(this);
  const QVariantList rows = selectedRows();
  if (rows.isEmpty()) co_return;
  // "For everyone" only when every row is this user's.
  const bool everyone = forEveryone && selectionAllMine();
  // A refused or failed row does not stop the rest, and selection ends even then.
  for (const QVariant& item : rows) {
    co_await deleteMessage(item.toMap(), everyone);
    if (!self) co_return;
  }
  exitSelection();
}

QCoro::Task<> DmMessageDeletion::starSelected() {
  const QPointer<DmMessageDeletion> self(this);
  const QVariantList rows = selectedRows();
  if (rows.isEmpty()) co_return;
  for (const QVariant& item : rows) {
    const QVariantMap row = item.toMap();
    QString id = deleteId(row);
    if (id.isEmpty()) id = dmMessageKey(row);
    if (m_ports.isStarred && m_ports.isStarred(id)) continue;
    if (m_ports.star) co_await m_ports.star(row);
    if (!self) co_return;
  }
  show(deletionTexts().text(tx::msgStarredCount, rows.size()));
  exitSelection();
}
