/*
 * Holds the open conversation as a list of rows, newest first, and keeps it in step with the local
 * database, the hub and the outbox. open() shows cached rows first, then waits for the hub, merges
 * the history and saves it; loadOlder() pages back and catchUp() fills the gap after a reconnect.
 * Work that awaits remembers m_generation and gives up its result once another open() or a close()
 * has raised it. Hub events for the open conversation are held back while its history loads and
 * applied afterwards. Most row changes end in bump(), which raises the revision and emits
 * changed().
 */
#include "features/messages/presentation/controller/chat_thread_controller.h"

#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "features/calls/services/call_history_store.h"
#include "features/calls/services/missed_call_service.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/shared/services/signalr/dms_signalr_service.h"
#include "features/messages/data/chat_outbox.h"
#include "core/shared/services/chat_view_service.h"
#include "features/messages/data/disappearing_messages.h"
#include "features/messages/data/dm_message_merge.h"
#include "features/messages/data/dm_message_rows.h"
#include "features/messages/data/dm_reactions.h"
#include "features/messages/data/dm_row_values.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <algorithm>

#include <exception>
#include <optional>
#include <utility>

namespace {

QString text(const QVariantMap& row, const char* key) { return DmRow::text(row.value(QLatin1String(key))); }
QString text(const ThreadRow& row, const char* key) { return row.text(QLatin1String(key)); }

QDateTime rowTime(const ThreadRow& row) { return row.time(); }

// Keeps the order of the payloads. The current rows are handed in so that each payload is
// normalised with the thread in view.
QList<ThreadRow> normalized(const QList<QJsonObject>& payloads, const QList<ThreadRow>& thread) {
  QList<ThreadRow> out;
  out.reserve(payloads.size());
  for (const QJsonObject& p : payloads) out.append(dmNormalizeMessagePayload(p.toVariantMap(), thread));
  return out;
}

// Times go to the hub in UTC, whatever zone the given value is in.
QString isoOf(const QDateTime& at) { return at.toUTC().toString(Qt::ISODateWithMs); }

}  // namespace

// Without an account session nothing is wired up, live() stays false and open() returns at once.
ChatThreadController::ChatThreadController(QObject* parent) : QObject(parent) {
  if (AccountSession* session = m_session.get()) {
    m_userId = session->userId();
    // When the session goes, raising the generation stops the coroutines still waiting, and the
    // rows of that account leave the screen.
    connect(session, &QObject::destroyed, this, [this] {
      ++m_generation;
      m_entry.reset();
      m_rows.clear();
      bump();
    });
    DMSSignalRService::instance().addConnectionStateHandler(this, [this](bool up) {
      // Runs at each return of the connection: registering happens once, while the open
      // conversation asks every time for what it missed.
      if (!up) return;
      listenToHub();
      if (isOpen()) fireAndForget(catchUp(), QStringLiteral("thread.catchUp"));
    });
    if (DMSSignalRService::instance().connected()) listenToHub();
  }
}

void ChatThreadController::listenToHub() {
  // Once, on a live connection (so registering starts no connection of its
  // own); the listeners stay across reconnects.
  if (m_listening) return;
  m_listening = true;
  DMSSignalRService::Listeners l;
  l.owner = this;
  l.onDirectMessageDeleted = [this](const QJsonObject& p) { onMessageDeleted(p); };
  l.onDirectConversationDeleted = [this](const QJsonObject& p) { onConversationDeleted(p); };
  l.onDirectMessagePinned = [this](const QJsonObject& p) { onMessagePinned(p); };
  l.onDirectReactionChanged = [this](const QJsonObject& p) { onReactionChanged(p); };
  fireAndForget(DMSSignalRService::instance().connect(std::move(l)), QStringLiteral("thread.listen"));
}

ChatThreadController::~ChatThreadController() = default;

void ChatThreadController::setPorts(Ports ports) { m_ports = std::move(ports); }

bool ChatThreadController::live() const { return bool(m_session) && !m_userId.isEmpty(); }

// The check for a coroutine after each wait: true only while the session lives and no open() or
// close() has come since the generation was taken. Something that outlived its conversation must
// not write to m_rows.
bool ChatThreadController::current(quint64 generation) const { return live() && generation == m_generation; }

// Raises the revision by exactly one per change, which addRow() relies on for its key cache.
void ChatThreadController::bump() {
  ++m_revision;
  Q_EMIT changed();
}

QString ChatThreadController::peerId() const { return m_entry ? text(*m_entry, "userId") : QString(); }

// A displayName key decides even when its value is blank: first and last name are then not tried,
// and the email is the answer. Without the key, the two names are joined and trimmed, so a missing
// one leaves no stray space.
QString ChatThreadController::displayName() const {
  if (!m_entry) return {};
  QString name;
  if (m_entry->contains(QStringLiteral("displayName")))
    name = text(*m_entry, "displayName").trimmed();
  else
    name = (text(*m_entry, "firstName") + QLatin1Char(' ') + text(*m_entry, "lastName")).trimmed();
  if (!name.isEmpty()) return name;
  return text(*m_entry, "email");
}

// More history is assumed until the hub says otherwise, but loadOlder() still waits for
// m_oldestLoadedAt, which a cached or fetched row has to set.
void ChatThreadController::resetThread() {
  m_rows.clear();
  m_keyAliases.clear();
  m_hasOlder = true;
  m_oldestLoadedAt.reset();
  m_stickToBottom = true;
}

// Every wait below is followed by a check of self and the generation, so a second open() or a
// close() ends this run at that point. Any new wait needs the same check before a member is
// touched.
QCoro::Task<> ChatThreadController::open(QVariantMap entry) {
  if (!live()) co_return;
  const QPointer<ChatThreadController> self(this);
  // Raised before the first wait, so an earlier open() that is still running finds itself out of
  // date.
  const quint64 generation = ++m_generation;
  const QString previous = peerId();
  const QString peer = text(entry, "userId");
  if (!previous.isEmpty() && previous != peer) Q_EMIT peerLeft(previous);
  // What waited for the previous opening's history applies to it now.
  releaseDeferred();

  // Expired messages leave the database before the cache is read, so they do not flash up on
  // opening. Until this ends, m_entry and peerId() still stand for the previous conversation.
  co_await sweepDisappearing(peer);
  if (!self || !current(generation)) co_return;

  m_entry = entry;
  // From here on, hub events for this conversation are put off until releaseDeferred() runs.
  m_loadingHistory = true;
  // Marks the peer as one whose history was brought here; afterDeletion() removes an emptied
  // conversation only for such a peer.
  if (!peer.isEmpty()) m_synchronised.insert(peer);
  // Opening the conversation is looking at the person's missed calls.
  MissedCallService::instance().clearFor(peer, text(entry, "email"));
  resetThread();
  ChatViewService::instance().setActiveConversation(true, peer.isEmpty() ? std::nullopt : std::optional(peer));
  bump();
  Q_EMIT opened(peer);
  // The route is pushed once and reused when another conversation is opened over it.
  if (!m_threadRouteOpen) {
    m_threadRouteOpen = true;
    // After this frame, when the conversation is still open.
    QTimer::singleShot(0, this, [this] {
      if (!live() || !isOpen()) {
        // Nothing was pushed, so the flag is taken back; otherwise the next open() would believe
        // the route is there.
        m_threadRouteOpen = false;
        return;
      }
      if (m_ports.pushThreadRoute) m_ports.pushThreadRoute();
    });
  }

  const QList<ThreadRow> cached = co_await loadCached(peer, generation);
  if (!self || !current(generation)) co_return;
  // The cached rows go on screen before any answer from the hub, so a conversation can be read
  // offline.
  if (!cached.isEmpty()) {
    QHash<QString, QString> states;
    try {
      states = co_await ChatOutbox::instance().statesForThread(m_userId, peer);
    } catch (const std::exception&) {
      AppErrors::reportCaught(QStringLiteral("chat_thread_controller.open"));
    }
    if (!self || !current(generation)) co_return;
    QList<ThreadRow> shown = cached;
    if (!states.isEmpty()) {
      for (ThreadRow& row : shown) {
        const QString localId = text(row, "localId");
        const auto state = states.constFind(localId);
        // A row without a localId cannot belong to an outbox entry. For the others the outbox
        // state replaces the stored sendStatus, which may be older.
        if (state == states.constEnd() || localId.isEmpty()) continue;
        row.insert(QStringLiteral("sendStatus"), *state);
      }
    }
    m_rows = shown;
    // Rows run newest first, so the last is the oldest and becomes the point loadOlder() pages
    // back from.
    m_oldestLoadedAt = rowTime(m_rows.last());
    bump();
  }

  DMSSignalRService& dms = DMSSignalRService::instance();
  if (dms.connected()) {
    // Marking as read runs on its own, so a slow or failed call does not hold up the history.
    fireAndForget(
        [](QString p) -> QCoro::Task<> {
          try {
            co_await DMSSignalRService::instance().markRead(p);
          } catch (const std::exception&) {
            AppErrors::reportCaught(QStringLiteral("chat_thread_controller.open"));
          }
        }(peer),
        QStringLiteral("thread.markRead"));
  }
  // Rows cached by other means (a live message, an own send) do not stand
  // for the history: until it was fetched once, the whole of it is asked.
  std::optional<qint64> heldUntil;
  // With no cached rows the mark is not looked up, and the whole history is asked for below.
  if (!cached.isEmpty()) {
    try {
      heldUntil = co_await ChatLocalDb::historyHeldUntil(m_userId, peer);
    } catch (const std::exception&) {
      AppErrors::reportCaught(QStringLiteral("chat_thread_controller.open"));
    }
    if (!self || !current(generation)) co_return;
  }
  const bool hubUp = co_await waitForHub(generation);
  if (!self || !current(generation)) co_return;

  // A transient failure (no hub, a failed call) is not an empty history:
  // older paging stays on for it.
  bool fetchedAny = false;
  bool delta = false;
  QList<QJsonObject> payloads;
  if (hubUp) {
    try {
      if (heldUntil) {
        delta = true;
        // Messages that came live after the held history may hide others
        // that did not: the question starts where the history ends.
        const auto anchor = catchUpAnchor(cached, peer);
        // Suppose the history is held until 10:00 and a live message came at 10:30. Asking from
        // 10:30 would lose one sent at 10:10 while offline, so the question starts at 10:00. An
        // anchor earlier than the held mark, say 9:50, moves the start back further.
        QDateTime since = QDateTime::fromMSecsSinceEpoch(*heldUntil, Qt::UTC);
        if (anchor && *anchor < since) since = *anchor;
        payloads = co_await dms.getMessagesSince(peer, isoOf(since));
      } else {
        payloads = co_await dms.getMessages(peer);
      }
      // Set only after the answer arrived, so an empty history and a failed call stay apart.
      fetchedAny = true;
    } catch (const std::exception&) {
      fetchedAny = false;
    }
  }
  if (!self || !current(generation)) co_return;

  const QList<ThreadRow> fetched = normalized(payloads, m_rows);
  // The merge starts from m_rows, not from the cached list, because addRow() may have put rows in
  // during the waits.
  QList<ThreadRow> merged = m_rows;
  if (fetchedAny) merged = dmMergeNewestFirst(merged, fetched);
  const bool changedRows = !sameRows(m_rows, merged);
  if (!merged.isEmpty()) m_oldestLoadedAt = rowTime(merged.last());
  // A delta says nothing about what lies before it, so paging stays on. For a full fetch, fewer
  // than fullHistorySize payloads mean the beginning was reached. After a failure the flag keeps
  // its value.
  if (fetchedAny) m_hasOlder = delta || payloads.size() >= fullHistorySize;
  if (changedRows) m_rows = merged;
  // An answered fetch also records how far the history is held. Without one, only changed rows are
  // saved and the mark stays, so the next open() asks for the same gap again.
  if (fetchedAny) {
    saveHistory(merged, fetched, heldUntil, peer);
  } else if (!merged.isEmpty()) {
    save(merged, peer);
  }
  // Events that came during the wait apply over the history, after its save.
  releaseDeferred();
  bump();
  Q_EMIT autoScrollRequested(false);
  // Only what this fetch brought is acknowledged, not the cached rows.
  if (fetchedAny && dms.connected()) acknowledge(fetched, peer, generation);
}

// Returns true when it took the event, and the caller must then stop, as the stored function calls
// the same handler again later. An event without a known peer is held back too, since it may
// concern the open conversation; one for another peer is applied at once.
bool ChatThreadController::deferWhileLoading(const QString& peer, std::function<void()> apply) {
  if (!m_loadingHistory || !isOpen() || !apply) return false;
  if (!peer.isEmpty() && peer != peerId()) return false;
  m_deferred.append(std::move(apply));
  return true;
}

void ChatThreadController::releaseDeferred() {
  // Cleared before the list runs, because each entry enters its handler from the top and would
  // otherwise be put off again.
  m_loadingHistory = false;
  // Each may defer nothing more now; one that arrives while these run applies at once.
  const QList<std::function<void()>> waiting = std::exchange(m_deferred, {});
  for (const auto& apply : waiting) apply();
}

// Gives a row the key it was first shown under, so a view can follow it after replaceRow() changed
// its key.
QString ChatThreadController::viewKey(const ThreadRow& row) const {
  const QString& key = row.key();
  return m_keyAliases.value(key, key);
}

QCoro::Task<> ChatThreadController::sweepDisappearing(QString peer) {
  if (m_userId.isEmpty() || peer.isEmpty()) co_return;
  if (DisappearingMessages::instance().timerFor(peer) == DisappearingTimer::off) co_return;
  try {
    co_await ChatLocalDb::purgeExpiredMessages(m_userId, peer, Clock::instance().nowMsSinceEpoch());
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("chat_thread_controller.sweep_disappearing"));
  }
}

// A failed read counts as an empty cache, so open() goes on to ask the hub for the whole history.
QCoro::Task<QList<ThreadRow>> ChatThreadController::loadCached(QString peer, quint64 generation) {
  if (m_userId.isEmpty() || peer.isEmpty()) co_return QList<ThreadRow>();
  const QPointer<ChatThreadController> self(this);
  QList<ChatMessageRow> stored;
  try {
    stored = co_await ChatLocalDb::getMessageRows(m_userId, peer);
  } catch (const std::exception&) {
    co_return QList<ThreadRow>();
  }
  if (!self || !current(generation) || stored.isEmpty()) co_return QList<ThreadRow>();
  co_return cachedPage(std::move(stored));
}

QCoro::Task<bool> ChatThreadController::waitForHub(quint64 generation) {
  const QPointer<ChatThreadController> self(this);
  // Measured on the monotonic clock, so a change of the system time neither stretches nor cuts the
  // wait.
  const qint64 deadline = Clock::instance().monotonicMs() + hubWaitLimit.count();
  while (!DMSSignalRService::instance().connected()) {
    // Gives up when the next pause would end past the deadline. With a limit of 1000 ms and an
    // interval of 300 ms, as an example, it pauses three times and stops at about 900 ms.
    if (Clock::instance().monotonicMs() + hubPollInterval.count() > deadline) co_return false;
    co_await delay(hubPollInterval);
    if (!self || !current(generation)) co_return false;
  }
  co_return true;
}

// Confirms receipt of the peer's messages only, leaving out those already marked delivered and
// those whose id is still a client id. Each confirmation runs on its own, so one failure does not
// stop the rest.
void ChatThreadController::acknowledge(const QList<ThreadRow>& fetched, QString peer, quint64 generation) {
  for (const ThreadRow& row : fetched) {
    if (text(row, "from") != peer) continue;
    if (row.flag(QStringLiteral("isDelivered"))) continue;
    const QString id = dmResolveMessageIdentifier(row);
    if (id.isEmpty() || dmIsClientId(id, text(row, "localId"))) continue;
    const QPointer<ChatThreadController> self(this);
    fireAndForget(
        [](QPointer<ChatThreadController> self, QString id, quint64 generation) -> QCoro::Task<> {
          try {
            co_await DMSSignalRService::instance().ackReceived(id);
          } catch (const std::exception&) {
            AppErrors::reportCaught(QStringLiteral("chat_thread_controller.acknowledge"));
            co_return;
          }
          if (!self || !self->current(generation)) co_return;
          // The row is looked up again by id, since rows may have been added, removed or moved
          // during the wait. It is marked only after the hub accepted the confirmation.
          for (ThreadRow& item : self->m_rows) {
            if (text(item, "id") != id) continue;
            item.insert(QStringLiteral("isDelivered"), true);
            self->bump();
            break;
          }
        }(self, id, generation),
        QStringLiteral("thread.ack"));
  }
}

void ChatThreadController::save(const QList<ThreadRow>& rows, const QString& peer) {
  // Rows still as the store gave them are there already: writing them back
  // would only bring back what was changed or removed since they were read.
  const QVariantList records = ThreadRows::changedRecords(rows);
  if (m_userId.isEmpty() || peer.isEmpty() || records.isEmpty()) return;
  fireAndForget(
      [](QString user, QString other, QVariantList list) -> QCoro::Task<> {
        try {
          co_await ChatLocalDb::saveMessages(user, other, list);
        } catch (const std::exception&) {
          AppErrors::reportCaught(QStringLiteral("chat_thread_controller.save"));
        }
      }(m_userId, peer, records),
      QStringLiteral("thread.save"));
}

void ChatThreadController::saveHistory(const QList<ThreadRow>& rows, const QList<ThreadRow>& fetched,
                                       std::optional<qint64> heldUntil, const QString& peer) {
  if (m_userId.isEmpty() || peer.isEmpty()) return;
  // Held up to the newest row the hub gave; an empty answer moves nothing.
  std::optional<qint64> held = heldUntil;
  for (const ThreadRow& v : fetched) {
    const qint64 at = rowTime(v).toMSecsSinceEpoch();
    // The mark only moves forward: held at 100 with fetched rows at 90 and 140 it becomes 140, and
    // with rows at 80 and 90 it stays 100.
    if (!held || at > *held) held = at;
  }
  // Neither an earlier mark nor a fetched row: the rows are saved without one, so a later open()
  // again asks for the full history.
  if (!held) {
    save(rows, peer);
    return;
  }
  // Unlike save(), this goes to the database even without changed records, because the mark itself
  // may have moved.
  fireAndForget(
      [](QString user, QString other, QVariantList list, qint64 until) -> QCoro::Task<> {
        try {
          co_await ChatLocalDb::saveHistory(user, other, list, until);
        } catch (const std::exception&) {
          AppErrors::reportCaught(QStringLiteral("chat_thread_controller.save"));
        }
      }(m_userId, peer, ThreadRows::changedRecords(rows), *held),
      QStringLiteral("thread.save"));
}

// The peer and the open state are read first, as both are lost once m_entry is reset. Listeners
// hear of the peer being left while the entry is still there, and of the closing only when it is
// gone.
void ChatThreadController::close() {
  if (!live()) return;
  const QString peer = peerId();
  const bool wasOpen = isOpen();
  ++m_generation;
  if (!peer.isEmpty()) Q_EMIT peerLeft(peer);
  // The conversation is gone before the page pops, so the page's completion closes nothing.
  m_entry.reset();
  resetThread();
  ChatViewService::instance().setActiveConversation(false);
  bump();
  if (wasOpen) Q_EMIT closed();
  // Left before its history came: what waited applies to the closed thread.
  releaseDeferred();
  // The flag stays set here; threadRouteCompleted() clears it when the page has gone.
  if (m_threadRouteOpen && m_ports.dismissThreadRoute) m_ports.dismissThreadRoute();
}

void ChatThreadController::threadRouteCompleted() {
  // Cleared before close() is called, so a page the user left is not dismissed a second time.
  m_threadRouteOpen = false;
  // Closing first empties the conversation, so a close that popped the page ends here.
  if (live() && isOpen()) close();
}

// Runs one pass at a time. Calls that arrive during a pass only leave a note, so three reconnects
// in that time lead to one further pass, not three.
QCoro::Task<> ChatThreadController::catchUp() {
  if (m_catchingUp) {
    m_catchUpAgain = true;
    co_return;
  }
  const QPointer<ChatThreadController> self(this);
  m_catchingUp = true;
  do {
    m_catchUpAgain = false;
    try {
      co_await catchUpOnce();
    } catch (const std::exception&) {
      AppErrors::reportCaught(QStringLiteral("chat_thread_controller.catch_up"));
    }
    // The loop condition reads a member, so this check has to come before it.
    if (!self) co_return;
  } while (m_catchUpAgain);
  m_catchingUp = false;
}

// An empty thread has no time to ask from and is left alone. A failed call changes nothing, and
// the next reconnect tries again.
QCoro::Task<> ChatThreadController::catchUpOnce() {
  DMSSignalRService& dms = DMSSignalRService::instance();
  if (!live() || !isOpen() || !dms.connected() || m_rows.isEmpty()) co_return;
  const QString peer = peerId();
  if (peer.isEmpty()) co_return;
  const auto anchor = catchUpAnchor(m_rows, peer);
  if (!anchor) co_return;
  const QPointer<ChatThreadController> self(this);
  const quint64 generation = m_generation;
  QList<QJsonObject> payloads;
  try {
    payloads = co_await dms.getMessagesSince(peer, isoOf(*anchor));
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("chat_thread_controller.catch_up_once"));
    co_return;
  }
  if (!self || !current(generation) || payloads.isEmpty()) co_return;
  const QList<ThreadRow> fresh = normalized(payloads, m_rows);
  // Read before bump(), because a listener may report a new scroll position while the list grows.
  const bool follow = m_stickToBottom;
  m_rows = dmMergeNewestFirst(m_rows, fresh);
  bump();
  if (follow) Q_EMIT autoScrollRequested(true);
  // Uses save() and not saveHistory(), so the held mark does not move and the next open() still
  // asks from the old one.
  save(fresh, peer);
}

// Needs an open conversation and a known oldest row, and runs one page at a time.
QCoro::Task<> ChatThreadController::loadOlder() {
  if (m_loadingOlder || !m_hasOlder || !isOpen() || !live()) co_return;
  const QPointer<ChatThreadController> self(this);
  const quint64 generation = m_generation;
  const QString peer = peerId();
  if (!m_oldestLoadedAt) co_return;  // nothing loaded yet: no anchor to page from
  m_loadingOlder = true;
  bump();
  const QString before = isoOf(*m_oldestLoadedAt);
  // Tells an empty answer from no answer at all: offline or after an error it stays false and
  // paging may be tried again.
  bool answered = false;
  QList<QJsonObject> payloads;
  DMSSignalRService& dms = DMSSignalRService::instance();
  if (dms.connected()) {
    try {
      payloads = co_await dms.getMessagesBefore(peer, before);
      answered = true;
    } catch (const std::exception&) {
      AppErrors::reportCaught(QStringLiteral("chat_thread_controller.load_older"));
    }
  }
  if (!self) co_return;
  if (current(generation)) {
    if (!payloads.isEmpty()) {
      QList<ThreadRow> page = normalized(payloads, m_rows);
      // Sorted first, so that the last row is the oldest of the page and can serve as the next
      // anchor.
      dmSortNewestFirst(page);
      m_rows = dmMergeNewestFirst(m_rows, page);
      const QDateTime last = rowTime(page.last());
      // A missing or zero time is not taken as the anchor, since the next page would then be asked
      // from before 1970 and come back empty.
      if (last.isValid() && last.toMSecsSinceEpoch() > 0) m_oldestLoadedAt = last;
      save(page, peer);
    } else if (answered) {
      // Only an answered empty page ends the history; a failure may be retried.
      m_hasOlder = false;
    }
  }
  // Cleared even when the conversation changed during the wait; otherwise the flag would stop
  // paging in the next one.
  m_loadingOlder = false;
  bump();
}

void ChatThreadController::onScrolled(int fromNewest, int leftBeyondOldest) {
  // Within 200 of the newest end still counts as being at the bottom, so catchUpOnce() keeps
  // following new messages after a small scroll.
  m_stickToBottom = fromNewest <= 200;
  if (m_hasOlder && !m_loadingOlder && isOpen() && leftBeyondOldest < olderPageDistance)
    fireAndForget(loadOlder(), QStringLiteral("thread.older"));
}

void ChatThreadController::addRow(const QVariantMap& row) {
  if (!isOpen()) return;
  // The set of keys is rebuilt only if something else changed the rows since the last call, so a
  // run of new messages does not walk the whole list each time. Built for revision 8, it is used
  // while the revision is 8 and dropped at 9.
  if (m_keysRevision != m_revision) {
    m_keys.clear();
    m_keys.reserve(m_rows.size());
    for (const ThreadRow& item : std::as_const(m_rows)) m_keys.insert(item.key());
  }
  const QString key = dmMessageKey(row);
  if (!m_keys.contains(key)) {
    // A new row: only it goes to its place by time.
    m_rows.prepend(row);
    dmPlaceNewestFirst(m_rows, 0);
    m_keys.insert(key);
  } else {
    // An update may move its row in time: the list is sorted again.
    dmInsertOrUpdateMessage(m_rows, row);
    dmSortNewestFirst(m_rows);
  }
  // The keys hold for the revision this change makes, not for any a
  // listener makes while it hears of it.
  m_keysRevision = m_revision + 1;
  bump();
}

// Clears the database first and then filters the rows on screen by the same timer.
QCoro::Task<> ChatThreadController::applyDisappearingTimer() {
  const QString peer = peerId();
  if (peer.isEmpty()) co_return;
  const QPointer<ChatThreadController> self(this);
  const quint64 generation = m_generation;
  co_await sweepDisappearing(peer);
  if (!self || !current(generation)) co_return;
  const QDateTime now = Clock::instance().nowUtc();
  const DisappearingTimer timer = DisappearingMessages::instance().timerFor(peer);
  QList<ThreadRow> kept;
  kept.reserve(m_rows.size());
  for (const ThreadRow& v : std::as_const(m_rows))
    if (!disappearingIsExpired(v.toMap(), now, timer)) kept.append(v);
  // Nothing expired, so the revision stays and no repaint is asked for.
  if (kept.size() == m_rows.size()) co_return;
  m_rows = std::move(kept);
  bump();
}

// Swaps the first row that matches the id and returns false when there is none. Any screen state
// tied to the old key survives through the alias.
bool ChatThreadController::replaceRow(const QString& id, const QVariantMap& row) {
  for (qsizetype i = 0; i < m_rows.size(); ++i) {
    // A list of one row lets dmRemoveMessage() act as the test, so this matches ids by the same
    // rule as removeRow() while m_rows stays untouched.
    QList<ThreadRow> one{m_rows.at(i)};
    if (!dmRemoveMessage(one, id)) continue;
    const QString before = m_rows.at(i).key();
    const QString after = dmMessageKey(row);
    // Points at the first key, not the last one: if a becomes b and b later becomes c, both b and
    // c lead to a, and viewKey() needs a single lookup.
    if (before != after) m_keyAliases.insert(after, m_keyAliases.value(before, before));
    // Worked out before the row is overwritten. Only a changed sort time sends the row to a new
    // place.
    const bool moved = m_rows.at(i).sortMs() != dmSortTimeMs(row);
    m_rows[i] = row;
    if (moved) dmPlaceNewestFirst(m_rows, i);
    bump();
    return true;
  }
  return false;
}

bool ChatThreadController::removeRow(const QString& id) {
  if (!dmRemoveMessage(m_rows, id)) return false;
  bump();
  return true;
}

// Compares just the two ends and reverses, it does not sort, so the input has to be in time order
// one way or the other: times 3, 5, 9 become 9, 5, 3, and 9, 5, 3 stay.
QList<ThreadRow> ChatThreadController::normalizeCachedOrder(QList<ThreadRow> rows) {
  if (rows.size() <= 1) return rows;
  if (rows.first().sortMs() < rows.last().sortMs()) std::reverse(rows.begin(), rows.end());
  return rows;
}

QList<ThreadRow> ChatThreadController::cachedPage(QList<ChatMessageRow> stored) {
  return dmDedupCachedMessages(normalizeCachedOrder(ThreadRows::fromStored(std::move(stored))));
}

bool ChatThreadController::sameRows(const QList<ThreadRow>& a, const QList<ThreadRow>& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    const ThreadRow& x = a.at(i);
    const ThreadRow& y = b.at(i);
    // Two rows sharing the same data are equal without a look at their fields, which keeps the
    // check cheap when a merge left most rows alone.
    if (x.isSharedWith(y)) continue;
    if (x.key() != y.key() || !(x == y)) return false;
  }
  return true;
}

// Finds the time from which to ask for missed messages. Rows made on this device do not count, as
// they prove nothing about what the hub delivered: with a message from the peer at 10:00 and an
// own send at 10:05, the anchor is 10:00.
std::optional<QDateTime> ChatThreadController::catchUpAnchor(const QList<ThreadRow>& rows, const QString& peerId) {
  if (rows.isEmpty()) return std::nullopt;
  std::optional<QDateTime> newest;
  for (const ThreadRow& row : rows) {
    const ThreadRow& v = row;
    const bool fromPeer = !peerId.isEmpty() && text(row, "from") == peerId;
    const bool madeHere = !text(row, "localId").isEmpty() || !text(row, "sendStatus").isEmpty();
    if (!fromPeer && madeHere) continue;
    const QDateTime at = rowTime(v);
    if (!newest || at > *newest) newest = at;
  }
  if (newest) return newest;
  // All rows were made here, so the start is the oldest of them less a margin.
  QDateTime oldest = rowTime(rows.first());
  for (const ThreadRow& v : rows) oldest = std::min(oldest, rowTime(v));
  return oldest.addSecs(-anchorMarginSecs);
}

// Gives the other side of a message: with own id a, a message from a to b gives b, and one from b
// to a gives b as well. If neither side is the user, the sender is taken, or the recipient when
// there is no sender. Empty means the payload named nobody.
QString ChatThreadController::otherUserId(const QVariantMap& payload, const QString& myUserId) {
  const QString from = dmExtractUserId(payload);
  const QString to = dmExtractRecipientId(payload);
  if (from.isEmpty() && to.isEmpty()) return {};
  if (!myUserId.isEmpty()) {
    if (from == myUserId) return to;
    if (to == myUserId) return from;
  }
  return from.isEmpty() ? to : from;
}

bool ChatThreadController::showsPeer(const QString& peer) const { return isOpen() && !peer.isEmpty() && peer == peerId(); }

// Returns -1 when no row resolves to the id. The index holds only until the rows change, so it is
// used at once.
int ChatThreadController::indexOfIdentifier(const QString& id) const {
  for (qsizetype i = 0; i < m_rows.size(); ++i)
    if (dmResolveMessageIdentifier(m_rows.at(i)) == id) return int(i);
  return -1;
}

void ChatThreadController::onMessageDeleted(const QJsonObject& payload) {
  if (!live()) return;
  const QVariantMap p = payload.toVariantMap();
  const QString id = dmExtractMessageId(p).trimmed();
  if (id.isEmpty()) return;
  const QString peer = otherUserId(p, m_userId);
  if (deferWhileLoading(peer, [this, payload] { onMessageDeleted(payload); })) return;
  // A deletion that names no peer is tried on the open conversation, too. The message leaves the
  // database below, whether or not it was on screen.
  if (isOpen() && (peer.isEmpty() || peer == peerId()) && dmRemoveMessage(m_rows, id)) bump();
  fireAndForget(afterDeletion(id, peer), QStringLiteral("thread.deleted"));
}

QCoro::Task<> ChatThreadController::afterDeletion(QString id, QString peer) {
  const QPointer<ChatThreadController> self(this);
  // Copied before the first wait, so the later steps work on the account the deletion belonged to.
  const QString user = m_userId;
  try {
    co_await ChatLocalDb::removeMessageRow(user, id);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("chat_thread_controller.after_deletion"));
  }
  if (!self || !live() || peer.isEmpty()) co_return;
  // The store speaks for a conversation only when its history was brought
  // here; one known from the server's pages alone keeps its entry.
  if (!m_synchronised.contains(peer) || peer == user) {
    Q_EMIT conversationTouched(peer);
    co_return;
  }
  int left = 1;
  try {
    left = co_await ChatLocalDb::getMessagesCount(user, peer);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("chat_thread_controller.after_deletion"));
    co_return;
  }
  if (!self || !live()) co_return;
  // Messages remain, so listeners only need to refresh the entry. At zero the stored conversation
  // goes as well, and its removal is announced even if that last step fails.
  if (left > 0) {
    Q_EMIT conversationTouched(peer);
    co_return;
  }
  try {
    co_await ChatLocalDb::deleteConversation(user, peer);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("chat_thread_controller.after_deletion"));
  }
  if (self && live()) Q_EMIT conversationRemoved(peer);
}

// This event is not held back during loading: the whole conversation goes, so there is no history
// it would have to wait for.
void ChatThreadController::onConversationDeleted(const QJsonObject& payload) {
  if (!live()) return;
  const QString peer = otherUserId(payload.toVariantMap(), m_userId);
  if (peer.isEmpty()) return;
  fireAndForget(purgeConversation(peer), QStringLiteral("thread.conversationDeleted"));
}

QCoro::Task<> ChatThreadController::purgeConversation(QString peer) {
  // A failed deletion in the database is reported and the rest still runs, so the conversation
  // leaves the screen in any case.
  const QPointer<ChatThreadController> self(this);
  try {
    co_await ChatLocalDb::deleteConversation(m_userId, peer);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("chat_thread_controller.purge_conversation"));
  }
  if (!self || !live()) co_return;
  // Its calls leave the call history of this device and its stored copy too.
  QSet<QString> calls;
  for (const CallHistoryLog& record : CallHistoryStore::instance().logs().value())
    if (record.peerId == peer && !record.id.isEmpty()) calls.insert(record.id);
  if (!calls.isEmpty()) {
    co_await CallHistoryStore::instance().removeCallLogsFromCache(std::move(calls));
    if (!self || !live()) co_return;
  }
  m_synchronised.remove(peer);
  // close() raises the generation, which also ends an open() still waiting on this conversation,
  // so it cannot bring the rows back.
  if (showsPeer(peer)) close();
  Q_EMIT conversationRemoved(peer);
}

void ChatThreadController::onMessagePinned(const QJsonObject& payload) {
  if (!live()) return;
  if (deferWhileLoading(otherUserId(payload.toVariantMap(), m_userId), [this, payload] { onMessagePinned(payload); }))
    return;
  const QString id = DmRow::text(payload.value(QStringLiteral("id")).toVariant()).trimmed();
  if (id.isEmpty()) return;
  // Only the boolean true pins: the text "true" does not.
  const QJsonValue flag = payload.value(QStringLiteral("pinned"));
  const bool pinned = flag.isBool() && flag.toBool();
  const QString atText = DmRow::text(payload.value(QStringLiteral("pinnedAt")).toVariant());
  // A time that cannot be read leaves the message pinned, with a null pin time on the row.
  const std::optional<QDateTime> at = atText.isEmpty() ? std::nullopt : DmRow::parseIso(atText);
  const QString by = DmRow::text(payload.value(QStringLiteral("byUserId")).toVariant());
  fireAndForget(
      [](QString user, QString rowId, bool on, std::optional<QDateTime> when, QString who) -> QCoro::Task<> {
        try {
          co_await ChatLocalDb::updateMessagePinned(user, rowId, on, when, who);
        } catch (const std::exception&) {
          AppErrors::reportCaught(QStringLiteral("chat_thread_controller.on_message_pinned"));
        }
      }(m_userId, id, pinned, pinned ? at : std::nullopt, pinned ? by : QString()),
      QStringLiteral("thread.pinned"));
  // The database is updated for any conversation, the row only for the one on screen.
  if (!showsPeer(otherUserId(payload.toVariantMap(), m_userId))) return;
  const int index = indexOfIdentifier(id);
  if (index < 0) return;
  QVariantMap row = m_rows.at(index).toMap();
  row.insert(QStringLiteral("isPinned"), pinned);
  row.insert(QStringLiteral("pinnedAt"), pinned && at ? QVariant(at->toString(Qt::ISODateWithMs)) : QVariant());
  row.insert(QStringLiteral("pinnedByUserId"), pinned && !by.isEmpty() ? QVariant(by) : QVariant());
  // Written in place, as a pin changes neither the id nor the time of the message.
  m_rows[index] = row;
  bump();
}

// The payload carries the full list of reactions, which replaces the stored one; nothing is merged
// or counted up.
void ChatThreadController::onReactionChanged(const QJsonObject& payload) {
  if (!live()) return;
  if (deferWhileLoading(otherUserId(payload.toVariantMap(), m_userId), [this, payload] { onReactionChanged(payload); }))
    return;
  const QString id = DmRow::text(payload.value(QStringLiteral("id")).toVariant()).trimmed();
  if (id.isEmpty()) return;
  const QVariantList reactions = dmParseReactions(payload.value(QStringLiteral("reactions")).toVariant());
  fireAndForget(
      [](QString user, QString rowId, QVariantList list) -> QCoro::Task<> {
        try {
          co_await ChatLocalDb::updateMessageReactions(user, rowId, list);
        } catch (const std::exception&) {
          AppErrors::reportCaught(QStringLiteral("chat_thread_controller.on_reaction_changed"));
        }
      }(m_userId, id, reactions),
      QStringLiteral("thread.reactions"));
  if (!showsPeer(otherUserId(payload.toVariantMap(), m_userId))) return;
  const int index = indexOfIdentifier(id);
  if (index < 0) return;
  QVariantMap row = m_rows.at(index).toMap();
  row.insert(QStringLiteral("reactions"), reactions);
  // The revision is not raised here, so a view that listens to changed() alone does not hear of
  // it. The row keeps its key, and the key set in addRow() stays right.
  m_rows[index] = row;
  // Only that row's chips repaint.
  Q_EMIT rowReactionsChanged(dmMessageKey(row));
}
