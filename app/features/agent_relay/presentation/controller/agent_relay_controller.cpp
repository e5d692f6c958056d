/*
 * Keeps the state behind the relay screens: the user's connections and grants, and one outgoing
 * request in m_machine. Each change to that state is followed by changed(), on which views can
 * read it again. The coroutines hold a QPointer to the controller and test it after an await
 * before they touch members, since it may be destroyed meanwhile. Failures are reported and turned
 * into a message or a RelayFailed. load should run first, because the names, the search and the
 * allowed types all rest on the lists it fills.
 */
#include "features/agent_relay/presentation/controller/agent_relay_controller.h"

#include "core/observability/app_errors.h"
#include "core/runtime/clock.h"
#include "core/shared/services/auth/auth_storage.h"
#include "features/agent_relay/data/a2a_relay_api.h"
#include "features/agent_relay/services/agent_relay_inbox.h"
#include "l10n/keys/comm.h"

#include <QHash>
#include <QPointer>
#include <QStringList>

#include <exception>

AgentRelayController::AgentRelayController(QObject* parent) : QObject(parent) {}
AgentRelayController::~AgentRelayController() = default;

QString AgentRelayController::isoUtc(const QDateTime& time) {
  // The pattern has no zone, so the "Z" is added by hand and holds only because of toUTC(). A time
  // of 14:30 two hours ahead of UTC ends in "12:30:00.000Z".
  return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QHash<QString, QString> AgentRelayController::namesCopy() const {
  QHash<QString, QString> names;
  // The first entry wins when a user appears in more than one connection.
  for (const ConnectionListItem& c : m_connections)
    if (!names.contains(c.user.userId)) names.insert(c.user.userId, c.user.displayName());
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  names.insert(QString(), t.text(tx::commRelaySomeone));
  // With an empty own id this insert would replace the "someone" entry made just above, which is
  // filed under the empty id.
  if (!m_myUserId.isEmpty()) names.insert(m_myUserId, t.text(tx::commRelayYou));
  return names;
}

// Reads the session, then the connections, then the grants. The session comes first because the
// own id is needed to filter the connections and to name the user. Without a session the rest is
// skipped and the lists keep what they held.
QCoro::Task<> AgentRelayController::load() {
  QPointer<AgentRelayController> self(this);
  m_loading = true;
  m_error.reset();
  Q_EMIT changed();
  bool failed = false;
  try {
    const AuthSession session = co_await AuthStorage::read();
    if (!self) co_return;
    m_myUserId = session.userId.value_or(QString());
  } catch (...) {
    if (!self) co_return;
    AppErrors::reportCaught(QStringLiteral("agent_relay.load_session"));
    failed = true;
  }
  if (!failed) {
    try {
      const QString kind = QStringLiteral("connected");
      QList<ConnectionListItem> list = co_await ConnectionsApi::list(kind);
      if (!self) co_return;
      // The user's own entry is taken out, so nobody is offered a relay to themselves.
      list.removeIf([this](const ConnectionListItem& c) { return c.user.userId == m_myUserId; });
      m_connections = std::move(list);
    } catch (...) {
      if (!self) co_return;
      // Without connections the screens show their no-connections state.
      AppErrors::reportCaught(QStringLiteral("agent_relay.load_connections"));
      // This failure does not set failed: the grants are still loaded and no error is shown for
      // it.
      m_connections.clear();
    }
    auto& inbox = AgentRelayInbox::instance();
    // The inbox gets its names before it is told to listen, and both happen before the grants are
    // fetched, so a failure there does not hold them up.
    inbox.setNames(namesCopy());
    inbox.ensureListening();
    try {
      QList<RelayGrant> grants = co_await A2ARelayApi::listGrants();
      if (!self) co_return;
      m_grants = std::move(grants);
    } catch (...) {
      if (!self) co_return;
      AppErrors::reportCaught(QStringLiteral("agent_relay.load_grants"));
      failed = true;
    }
  }
  if (failed) m_error = AppLocalizations::of(nullptr).text(tx::commRelayLoadFailed);
  m_loading = false;
  Q_EMIT changed();
}

QString AgentRelayController::displayName(const QString& userId) const {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  // Must come before the own id is compared, because m_myUserId is itself empty until a session
  // has been read.
  if (userId.isEmpty()) return t.text(tx::commRelaySomeone);
  if (userId == m_myUserId) return t.text(tx::commRelayYou);
  if (const std::optional<ConnectionUser> user = userFor(userId)) return user->displayName();
  // An unknown person is shown by the bare id.
  return userId;
}

std::optional<ConnectionUser> AgentRelayController::userFor(const QString& userId) const {
  for (const ConnectionListItem& c : m_connections)
    if (c.user.userId == userId) return c.user;
  return std::nullopt;
}

QList<RelayGrant> AgentRelayController::grantsFor(const QString& userId, RelayDirection direction) const {
  QList<RelayGrant> out;
  for (const RelayGrant& g : m_grants)
    if (g.targetUserId == userId && g.direction == direction && g.isActive()) out.append(g);
  return out;
}

std::optional<RelayGrant> AgentRelayController::activeGrant(const QString& userId, RelayDirection direction) const {
  // The first active match in list order wins, even if a later grant allows more.
  for (const RelayGrant& g : m_grants)
    if (g.targetUserId == userId && g.direction == direction && g.isActive()) return g;
  return std::nullopt;
}

// Only what the user granted for the outbound direction counts; no active grant means no types. A
// grant with the capability `all` gives all four types, one with just notify gives only notify.
QList<RelayMessageType> AgentRelayController::allowedSendTypes(const QString& userId) const {
  QList<RelayMessageType> out;
  const std::optional<RelayGrant> grant = activeGrant(userId, RelayDirection::outbound);
  if (!grant) return out;
  for (RelayMessageType type : RelayWire::allMessageTypes())
    if (grant->allows(RelayWire::capabilityFor(type))) out.append(type);
  return out;
}

// Answers with none on success and with a message to show on failure. None also comes back when
// the controller is gone, as there is nobody left to tell.
QCoro::Task<std::optional<QString>> AgentRelayController::saveGrant(RelayAutonomy autonomy,
                                                                    QList<RelayCapability> capabilities,
                                                                    RelayDirection direction,
                                                                    std::optional<QDateTime> expiry,
                                                                    QString targetUserId) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  // Refused before m_saving is set, so no change is signalled and no request goes out.
  if (capabilities.isEmpty()) co_return t.text(tx::commRelayChooseCapability);
  QPointer<AgentRelayController> self(this);
  m_saving = true;
  Q_EMIT changed();
  std::optional<QString> expiresUtc;
  if (expiry) expiresUtc = isoUtc(*expiry);
  bool saved = false;
  try {
    const RelayGrant created =
        co_await A2ARelayApi::createGrant(autonomy, capabilities, direction, expiresUtc, targetUserId);
    if (!self) co_return std::nullopt;
    // The new grant goes to the front, where activeGrant finds it first, and displaces those with
    // another id for the same person and direction. A grant for the opposite direction stays.
    QList<RelayGrant> next{created};
    for (const RelayGrant& g : std::as_const(m_grants))
      if (!(g.targetUserId == created.targetUserId && g.direction == created.direction && g.id != created.id))
        next.append(g);
    m_grants = std::move(next);
    saved = true;
  } catch (...) {
    if (!self) co_return std::nullopt;
    AppErrors::reportCaught(QStringLiteral("agent_relay.save_grant"));
  }
  if (saved) {
    // Read what is in force again: an older grant the backend kept would
    // otherwise stay active without showing here.
    try {
      QList<RelayGrant> grants = co_await A2ARelayApi::listGrants();
      if (!self) co_return std::nullopt;
      m_grants = std::move(grants);
    } catch (...) {
      if (!self) co_return std::nullopt;
      // The grant itself was saved, so a failed reread is only reported and the list built above
      // stays in use.
      AppErrors::reportCaught(QStringLiteral("agent_relay.reread_grants"));
    }
  }
  m_saving = false;
  Q_EMIT changed();
  if (!saved) co_return t.text(tx::commRelaySaveFailed);
  co_return std::nullopt;
}

// Shows the grant as revoked before the backend has answered, and puts the old list back if the
// request fails.
QCoro::Task<std::optional<QString>> AgentRelayController::revokeGrant(QString grantId) {
  QPointer<AgentRelayController> self(this);
  // The list is implicitly shared, so this copy costs little; the loop below detaches m_grants and
  // leaves the snapshot as it was.
  const QList<RelayGrant> before = m_grants;
  for (RelayGrant& g : m_grants)
    if (g.id == grantId) g = g.withRevoked(true);
  Q_EMIT changed();
  try {
    (void)co_await A2ARelayApi::revokeGrant(grantId);
    // Touches no member, which is why the success path needs no test of self.
    co_return std::nullopt;
  } catch (...) {
    if (!self) co_return std::nullopt;
    AppErrors::reportCaught(QStringLiteral("agent_relay.revoke_grant"));
  }
  m_grants = before;
  Q_EMIT changed();
  co_return AppLocalizations::of(nullptr).text(tx::commRelayRevokeFailed);
}

// Matches the loaded connections locally, then adds those the backend's search points to. The
// result contains connections only, each user once, with local matches first.
QCoro::Task<QList<ConnectionListItem>> AgentRelayController::searchConnections(QString query) {
  const QString q = query.trimmed().toLower();
  if (q.isEmpty()) {
    // An empty query lists all connections without a request.
    const QList<ConnectionListItem> all = m_connections;
    co_return all;
  }
  QPointer<AgentRelayController> self(this);
  QList<QString> order;
  QHash<QString, ConnectionListItem> found;
  // Captures the locals by reference, which stays valid across the await because they live in the
  // coroutine frame.
  const auto add = [&](const ConnectionListItem& c) {
    if (found.contains(c.user.userId)) return;
    order.append(c.user.userId);
    found.insert(c.user.userId, c);
  };
  for (const ConnectionListItem& c : std::as_const(m_connections)) {
    // A hit in one field is enough. Both sides are lowered, so "AN" finds "Joanna".
    const QStringList fields{c.user.displayName(), c.user.email.value_or(QString()),
                             c.user.accountName.value_or(QString()), c.user.userId};
    for (const QString& f : fields)
      if (f.toLower().contains(q)) {
        add(c);
        break;
      }
  }
  try {
    const QList<ConnectionSearchResult> results = co_await ConnectionsApi::search(query);
    if (!self) co_return QList<ConnectionListItem>();
    for (const ConnectionSearchResult& r : results) {
      const QString id = r.connectionId.value_or(QString()).trimmed();
      if (id.isEmpty()) continue;
      // Results are matched by connection id against the loaded list. A person found by the
      // backend who is not in it is left out.
      for (const ConnectionListItem& c : std::as_const(m_connections))
        if (c.connectionId == id) add(c);
    }
  } catch (...) {
    // The local matches stand on their own.
    AppErrors::reportCaught(QStringLiteral("agent_relay.search"));
    if (!self) co_return QList<ConnectionListItem>();
  }
  QList<ConnectionListItem> out;
  for (const QString& id : std::as_const(order)) out.append(found.value(id));
  co_return out;
}

// A QCoro task starts when it is called and keeps its exception until it is awaited, so a throw
// from the call surfaces at the co_await here. Uses no member, and can therefore finish after the
// controller is gone.
QCoro::Task<RelaySendResult> AgentRelayController::guarded(QCoro::Task<RelaySendResult> call) {
  try {
    const RelaySendResult result = co_await std::move(call);
    co_return result;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("agent_relay.send"));
  }
  co_return RelayFailed{AppLocalizations::of(nullptr).text(tx::commRelayFailedFallback)};
}

QCoro::Task<> AgentRelayController::send(RelayDraft draft) {
  QPointer<AgentRelayController> self(this);
  // The machine enters sending before changed() goes out, so a view reading it then already sees
  // the request as busy.
  m_machine.start(draft);
  Q_EMIT changed();
  QCoro::Task<RelaySendResult> call = A2ARelayApi::send(draft.text, draft.toUserId, draft.type);
  const RelaySendResult result = co_await guarded(std::move(call));
  if (!self) co_return;
  m_machine.apply(result);
  Q_EMIT changed();
}

// Releases the held relay with the token from its answer. It does nothing unless a relay is
// waiting for the user's OK.
QCoro::Task<> AgentRelayController::confirmPending() {
  if (!m_machine.pending() || !m_machine.draft()) co_return;
  QPointer<AgentRelayController> self(this);
  // Stops a second tap: the first call has moved the phase to confirming, so the same token is not
  // sent twice at once.
  if (!m_machine.beginConfirm()) co_return;
  Q_EMIT changed();
  const RelayDraft draft = *m_machine.draft();
  const QString token = m_machine.pending()->intentToken;
  QCoro::Task<RelaySendResult> call = A2ARelayApi::confirm(token, draft.text, draft.toUserId, draft.type);
  const RelaySendResult result = co_await guarded(std::move(call));
  if (!self) co_return;
  m_machine.apply(result);
  Q_EMIT changed();
}

void AgentRelayController::resetSend() {
  m_machine.reset();
  Q_EMIT changed();
}

// Works apart from m_machine: the outcome goes straight back to the caller and no send phase
// changes.
QCoro::Task<RelaySendResult> AgentRelayController::replyInThread(QString replyToMessageId, QString text,
                                                                 QString threadId, QString toUserId) {
  const SessionGuard session;
  // Copied before the await, because no member is read after it. The session is tested there
  // instead of the controller, so the echo still reaches the inbox if the screen has been closed.
  const QString me = m_myUserId;
  QCoro::Task<RelaySendResult> call = A2ARelayApi::reply(replyToMessageId, text, threadId, toUserId);
  const RelaySendResult result = co_await guarded(std::move(call));
  // The caller still gets the result, but no echo is put into the inbox once the guard no longer
  // holds.
  if (!session) co_return result;
  if (const auto* delivered = std::get_if<RelayDelivered>(&result)) {
    // Shows at once; the hub's own copy of the sent message replaces it by id.
    RelayInboxMessage echo;
    echo.messageId = delivered->messageId;
    echo.direction = RelayInboxDirection::sent;
    echo.type = RelayMessageType::relayText;
    echo.withUserId = toUserId;
    echo.agentOwnerUserId = me;
    echo.viaAgent = true;
    echo.at = Clock::instance().nowUtc().toLocalTime();
    echo.threadId = threadId;
    // Empty text is stored as none, the same form RelayInboxMessage::fromJson gives a message
    // without text.
    echo.text = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    AgentRelayInbox::instance().insert(echo);
  }
  co_return result;
}
