/*
 * Holds the call hub connection: it opens and replaces it, turns its events into handler calls and
 * sends call signals over it. connect() builds a hub, binds the handlers and starts it, trying
 * once more after a token refresh; every send first waits until the hub is up. m_hub is the one
 * connection in use, and m_generation grows with each connect, release or dispose, so an older
 * connect that wakes up later sees it was overtaken and ends without reporting.
 */
#include "features/calls/services/call_signalr_service.h"

#include "core/config/app_env.h"
#include "core/runtime/async.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/signalr/dms_signalr_service.h"

#include <QJsonDocument>
#include <QPointer>
#include <QUrl>

#include <exception>

namespace {

// Ids may arrive as numbers: with 17 digits 1234567 stays "1234567", where the default of six
// would give "1.23457e+06". Null, arrays and objects become empty text, which the callers drop.
QString hubText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return {};
}

// A null id goes out as null, which invoke() refuses.
QJsonValue idArg(const QString& id) { return id.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(id); }

}  // namespace

// Ties the hub to the app's session through functions rather than values, so each connect asks for
// the user and address of that moment.
CallHubAccess CallHubAccess::app() {
  CallHubAccess access;
  access.userId = []() -> QCoro::Task<QString> {
    const AuthSession session = co_await AuthStorage::readLive();
    co_return session.userId.value_or(QString());
  };
  access.apiBaseUrl = [] { return AppEnv::apiBaseUrl(); };
  access.accessToken = []() -> QCoro::Task<QString> {
    const QString token = co_await ApiClient::freshAccessToken();
    co_return token;
  };
  access.hasRefreshToken = []() -> QCoro::Task<bool> {
    const bool stored = co_await ApiClient::hasRefreshToken();
    co_return stored;
  };
  access.refreshToken = []() -> QCoro::Task<> { co_await ApiClient::refreshToken(false); };
  return access;
}

CallSignalRService::CallSignalRService(QObject* parent) : CallSignalRService(CallHubAccess::app(), parent) {}

CallSignalRService::CallSignalRService(CallHubAccess access, QObject* parent)
    : QObject(parent), m_access(std::move(access)) {}

// The hub is cut off from this object first, so its closing is not reported to an object being
// destroyed. The hub itself moves into stopQuietly(), which ends it without holding up the
// destructor.
CallSignalRService::~CallSignalRService() {
  ++m_generation;
  std::unique_ptr<HubConnection> hub = std::move(m_hub);
  if (!hub) return;
  hub->disconnect(this);
  fireAndForget(stopQuietly(std::move(hub)), QStringLiteral("call.hub_end"));
}

// The payload is the second argument, either an object or a string of JSON text. Too few
// arguments, broken JSON or another type give an empty object, so the handler still runs and must
// cope with missing fields.
QJsonObject CallSignalRService::payloadOf(const QJsonArray& arguments) {
  if (arguments.size() < 2) return {};
  QJsonValue v = arguments.at(1);
  if (v.isString()) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(v.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return {};
    return doc.object();
  }
  return v.isObject() ? v.toObject() : QJsonObject();
}

// Accepts a list, a list written as JSON text, or a single id. [7, " u2 ", ""] gives "7" and "u2";
// the text "[\"a\",\"b\"]" gives "a" and "b"; the plain text "u1" gives just "u1". Duplicates are
// kept.
QStringList CallSignalRService::rosterOf(const QJsonValue& result) {
  const auto fromList = [](const QJsonArray& list) {
    QStringList out;
    for (const QJsonValue& e : list) {
      const QString id = hubText(e).trimmed();
      if (!id.isEmpty()) out << id;
    }
    return out;
  };
  if (result.isArray()) return fromList(result.toArray());
  if (!result.isString()) return {};
  const QString text = result.toString().trimmed();
  if (text.isEmpty()) return {};
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error == QJsonParseError::NoError && doc.isArray()) return fromList(doc.array());
  return {text};
}

void CallSignalRService::report(bool connected) {
  if (m_onState) m_onState(connected);
}

// Handlers are copied into the slots, and the hub is their context, so they last as long as the
// hub and do not depend on the caller's struct.
void CallSignalRService::bind(HubConnection& hub, const CallHubHandlers& handlers) {
  // With always set, the event is registered even without a handler, and its messages are then
  // dropped. Other events are registered only when someone handles them.
  const auto signal = [&hub](const char* event, const CallHubHandlers::Signal& handler, bool always) {
    if (!handler && !always) return;
    hub.onArguments(QString::fromLatin1(event), &hub, [handler](const QJsonArray& args) {
      if (args.size() < 2) return;
      const QString from = hubText(args.at(0));
      if (from.isEmpty() || !handler) return;
      handler(from, payloadOf(args));
    });
  };
  signal("ReceiveOffer", handlers.onOffer, false);
  signal("ReceiveAnswer", handlers.onAnswer, true);
  signal("ReceiveIceCandidate", handlers.onIceCandidate, false);
  signal("ReceiveHangUp", handlers.onHangUp, true);
  signal("ReceiveDecline", handlers.onDecline, true);
  signal("CallHandledElsewhere", handlers.onHandledElsewhere, true);
  signal("ReceiveReaction", handlers.onReaction, false);
  signal("IncomingGroupCall", handlers.onIncomingGroupCall, false);
  signal("RemovedFromCallRoom", handlers.onRemovedFromCallRoom, false);
  const auto roster = [&hub](const char* event, const CallHubHandlers::Roster& handler) {
    if (!handler) return;
    hub.onArguments(QString::fromLatin1(event), &hub, [handler](const QJsonArray& args) {
      if (args.size() < 2) return;
      const QString room = hubText(args.at(0));
      const QString user = hubText(args.at(1));
      if (room.isEmpty() || user.isEmpty()) return;
      handler(room, user);
    });
  };
  roster("ParticipantJoined", handlers.onParticipantJoined);
  roster("ParticipantLeft", handlers.onParticipantLeft);
  // These two use this object as receiver, so hub->disconnect(this) silences both before a hub is
  // given up. The first successful start is reported by connect() itself.
  QObject::connect(&hub, &HubConnection::reconnected, this, [this] { report(true); });
  QObject::connect(&hub, &HubConnection::closed, this, [this] { report(false); });
}

// Returns quietly when nobody is signed in or when a later connect, release or dispose overtakes
// it. It throws for an address without HTTPS, or when the second start fails too.
QCoro::Task<> CallSignalRService::connect(CallHubHandlers handlers) {
  const QPointer<CallSignalRService> self(this);
  const quint64 generation = ++m_generation;
  const QString user = co_await m_access.userId();
  if (!self || generation != m_generation) co_return;
  if (user.isEmpty()) co_return;

  const QString base = m_access.apiBaseUrl();
  if (!base.toLower().startsWith(QLatin1String("https://")))
    throw CallHubError(QStringLiteral("Insecure SignalR URL: ") + base +
                       QStringLiteral(". HTTPS is required for calling."));
  HubConnectionOptions options;
  QUrl url(base);
  // The hub's path is added to the base address's own, so a base ending in "/api" keeps that part.
  url.setPath(url.path() + QString::fromLatin1(hubPath));
  options.url = url;
  options.accessTokenProvider = m_access.accessToken;
  options.reconnectDelay = &DMSSignalRService::defaultRetryDelay;

  // A connection made earlier is replaced, not stopped: the manager only
  // connects while it is down.
  if (m_hub) {
    m_hub->disconnect(this);
    fireAndForget(stopQuietly(std::move(m_hub)), QStringLiteral("call.hub_replace"));
  }
  m_onState = handlers.onConnectionState;
  auto hub = std::make_unique<HubConnection>(options);
  bind(*hub, handlers);
  HubConnection* raw = hub.get();
  m_hub = std::move(hub);

  // C++ allows no co_await inside a catch block, so the error is stored and the refresh and second
  // start happen after it.
  std::exception_ptr failure;
  try {
    co_await raw->start();
  } catch (...) {
    failure = std::current_exception();
  }
  // The hub may have been replaced or released during the start, and raw may then point to a
  // deleted object. Only its address is compared, and the overtaken attempt ends without an error
  // even if its start failed.
  if (!self || generation != m_generation || m_hub.get() != raw) co_return;
  if (!failure) {
    report(true);
    co_return;
  }
  // The first failure may come from an expired token, so it is refreshed when a refresh token is
  // stored. Without one the second start is still tried.
  bool canRefresh = false;
  try {
    if (m_access.hasRefreshToken) canRefresh = co_await m_access.hasRefreshToken();
    if (!self) co_return;
    if (canRefresh && m_access.refreshToken) co_await m_access.refreshToken();
  } catch (...) {
    // The second start goes ahead with whatever token there is.
  }
  if (!self || generation != m_generation || m_hub.get() != raw) co_return;
  failure = nullptr;
  try {
    co_await raw->start();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self || generation != m_generation || m_hub.get() != raw) co_return;
  if (!failure) {
    report(true);
    co_return;
  }
  // m_hub is emptied before the stop is awaited, so sends made meanwhile fail at once instead of
  // using a dying connection. The second start's error reaches the caller even if this object has
  // gone by then.
  std::unique_ptr<HubConnection> gone = std::move(m_hub);
  gone->disconnect(this);
  co_await stopQuietly(std::move(gone));
  if (self) report(false);
  std::rethrow_exception(failure);
}

QCoro::Task<> CallSignalRService::stopQuietly(std::unique_ptr<HubConnection> hub) {
  if (!hub) co_return;
  try {
    co_await hub->stop();
  } catch (...) {
    // It goes either way.
  }
  // Deletion is left to the event loop, so the hub is not destroyed in the middle of its own work.
  hub.release()->deleteLater();
}

// Hands the hub over without stopping it: the caller now owns it and has to end it. The result is
// null when there was none.
std::unique_ptr<HubConnection> CallSignalRService::releaseHub() {
  ++m_generation;
  std::unique_ptr<HubConnection> hub = std::move(m_hub);
  if (hub) hub->disconnect(this);
  return hub;
}

// A connect still under way is made stale by the new generation. Called again, it finds no hub and
// returns.
QCoro::Task<> CallSignalRService::dispose() {
  ++m_generation;
  std::unique_ptr<HubConnection> hub = std::move(m_hub);
  if (!hub) co_return;
  hub->disconnect(this);
  co_await stopQuietly(std::move(hub));
}

// Waits for the hub held at the time of the call. A disconnected hub is started again from here;
// one in another state is polled until connected or until connectedWait has passed.
QCoro::Task<> CallSignalRService::waitConnected() {
  const QPointer<CallSignalRService> self(this);
  HubConnection* hub = m_hub.get();
  const qint64 started = Clock::instance().monotonicMs();
  std::exception_ptr lastError;
  while (self && m_hub.get() == hub && hub && !hub->isConnected()) {
    if (hub->state() == HubState::disconnected) {
      try {
        co_await hub->start();
        continue;
      } catch (...) {
        lastError = std::current_exception();
      }
      // The start may have outlasted this object or its hub, so neither is used again before this
      // check.
      if (!self || m_hub.get() != hub) break;
    }
    if (Clock::instance().monotonicMs() - started > connectedWait.count()) {
      // The last start's own error says more than a plain timeout, so it goes first.
      if (lastError) std::rethrow_exception(lastError);
      throw CallHubError(QStringLiteral("Timed out waiting for call hub connection"));
    }
    co_await delay(connectedPoll);
  }
  // The loop also ends when the hub was replaced or released. Only the same hub, now connected,
  // lets the caller go on.
  if (!self || !m_hub || m_hub.get() != hub) throw CallHubError(QStringLiteral("Call hub not connected"));
}

// Without a hub it fails at once instead of waiting. Arguments are checked before anything is
// sent: a null target is refused, while an empty but non-null one passes as "".
QCoro::Task<> CallSignalRService::invoke(QString method, QJsonArray arguments) {
  if (!m_hub) throw CallHubError(QStringLiteral("Call hub not connected"));
  co_await waitConnected();
  for (const QJsonValue& a : arguments)
    if (a.isNull() || a.isUndefined()) throw CallHubError(QStringLiteral("Null argument not supported for ") + method);
  // The wait gives other code time to release the hub, so it is checked again before use.
  if (!m_hub) throw CallHubError(QStringLiteral("Call hub not connected"));
  (void)co_await m_hub->invoke(method, arguments);
}

// Returns the task of invoke() directly; this is sound because invoke() takes its arguments by
// value and keeps them in its own coroutine.
QCoro::Task<> CallSignalRService::sendOffer(QString target, QJsonObject payload) {
  return invoke(QStringLiteral("SendOffer"), QJsonArray{idArg(target), payload});
}
QCoro::Task<> CallSignalRService::sendAnswer(QString target, QJsonObject payload) {
  return invoke(QStringLiteral("SendAnswer"), QJsonArray{idArg(target), payload});
}
QCoro::Task<> CallSignalRService::sendIceCandidate(QString target, QJsonObject payload) {
  return invoke(QStringLiteral("SendIceCandidate"), QJsonArray{idArg(target), payload});
}
QCoro::Task<> CallSignalRService::sendHangUp(QString target, QJsonObject payload) {
  return invoke(QStringLiteral("SendHangUp"), QJsonArray{idArg(target), payload});
}
QCoro::Task<> CallSignalRService::sendDecline(QString target, QJsonObject payload) {
  return invoke(QStringLiteral("SendDecline"), QJsonArray{idArg(target), payload});
}
QCoro::Task<> CallSignalRService::sendReaction(QString target, QJsonObject payload) {
  return invoke(QStringLiteral("SendReaction"), QJsonArray{idArg(target), payload});
}
QCoro::Task<> CallSignalRService::leaveCallRoom(QString roomId) {
  QJsonArray args{idArg(roomId)};
  co_await invoke(QStringLiteral("LeaveCallRoom"), args);
}
QCoro::Task<> CallSignalRService::inviteToCallRoom(QString roomId, QString userId, QJsonObject roomInfo) {
  QJsonArray args{idArg(roomId), idArg(userId), roomInfo};
  co_await invoke(QStringLiteral("InviteToCallRoom"), args);
}
QCoro::Task<> CallSignalRService::declineGroupInvite(QString roomId, QString inviterId) {
  QJsonArray args{idArg(roomId), idArg(inviterId)};
  co_await invoke(QStringLiteral("DeclineGroupInvite"), args);
}
QCoro::Task<> CallSignalRService::removeParticipant(QString roomId, QString userId) {
  QJsonArray args{idArg(roomId), idArg(userId)};
  co_await invoke(QStringLiteral("RemoveParticipant"), args);
}

// Calls the hub itself because invoke() throws the result away, and the roster is needed here. The
// checks before and after the wait are the same as there.
QCoro::Task<QStringList> CallSignalRService::joinCallRoom(QString roomId) {
  if (!m_hub) throw CallHubError(QStringLiteral("Call hub not connected"));
  co_await waitConnected();
  if (!m_hub) throw CallHubError(QStringLiteral("Call hub not connected"));
  QJsonArray args{roomId};
  const QJsonValue result = co_await m_hub->invoke(QStringLiteral("JoinCallRoom"), args);
  co_return rosterOf(result);
}
