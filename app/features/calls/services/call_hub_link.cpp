/*
 * Carries call signalling between the call manager and either the SignalR hub or a LAN session.
 * Incoming signals go through tables of handlers to the manager's CallInbound and GroupCalls;
 * outgoing offers, answers, endings and ICE candidates take the LAN while m_lan is set and the hub
 * otherwise, while reactions do not use the LAN. onState follows the hub's connection, sets the
 * status text and starts the retries, and watch has to be called before app state and network
 * changes are followed. Coroutines that touch the link after a wait hold a QPointer to it, because
 * it may be destroyed meanwhile.
 */
#include "features/calls/services/call_hub_link.h"

#include "core/runtime/async.h"
#include "core/shared/services/signalr/hub_connection.h"
#include "core/shared/utils/ordered_json.h"
#include "features/calls/services/call.h"
#include "features/calls/services/call_link.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_owner.h"
#include "features/calls/services/call_renegotiation.h"
#include "platform/app_lifecycle.h"
#include "platform/network_links.h"

#include <QJsonArray>

#include <algorithm>
#include <exception>

namespace {

QCoro::Task<> sendLanMessage(QPointer<LanCallSignaling> session, QString to, OrderedJson payload) {
  // A session that has gone is reported as an unreachable peer, so the sender gets an exception
  // rather than a silent loss.
  if (!session) throw LanPeerUnreachable(to);
  co_await session->sendMessage(std::move(to), std::move(payload));
}

}  // namespace

CallHubLink::CallHubLink(CallManager& manager, CallOwner& owner)
    : m_manager(manager), m_owner(owner), m_signaling(new CallSignalRService(manager.host().hubAccess(), this)) {}

// Closing the LAN session takes a wait, which a destructor cannot do, so the session is handed to
// a task that outlives the link.
CallHubLink::~CallHubLink() {
  QObject::disconnect(m_lifecycleWatch);
  QObject::disconnect(m_linksWatch);
  if (!m_lan) return;
  m_manager.host().unbindLanMessaging();
  QPointer<LanCallSignaling> lan = m_lan;
  // Without this, QObject's destructor would delete the session as a child while its dispose is
  // still running.
  lan->setParent(nullptr);
  // The session is passed as an argument, not captured, so it lives in the coroutine's frame after
  // the lambda itself is gone. It is checked again after dispose because it may be deleted during
  // that wait.
  fireAndForget(
      [](QPointer<LanCallSignaling> session) -> QCoro::Task<> {
        if (session) co_await session->dispose();
        if (session) session->deleteLater();
      }(lan),
      QStringLiteral("call.lan_end"));
}

// --- the hub

void CallHubLink::watch() {
  // The stored connections make a repeated call harmless: each signal is connected once.
  if (!m_lifecycleWatch)
    m_lifecycleWatch = QObject::connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
                                        [this](AppLifecycleState state) {
                                          if (state == AppLifecycleState::resumed) m_foreground = true;
                                          if (state == AppLifecycleState::inactive || state == AppLifecycleState::paused)
                                            m_foreground = false;
                                        });
  if (!m_linksWatch)
    m_linksWatch = QObject::connect(&NetworkLinkService::instance(), &NetworkLinkService::linksChanged, this,
                                    [this](const QList<NetworkLink>& links) { onLinksChanged(links); });
}

void CallHubLink::onLinksChanged(const QList<NetworkLink>& links) {
  // The first report counts as a change. A loss of all links is remembered without a restart, so
  // going from one link to none and back to the same link does restart ICE for a live call.
  if (m_lastLinks && *m_lastLinks == links) return;
  m_lastLinks = links;
  const bool connected = std::any_of(links.begin(), links.end(), [](NetworkLink l) { return l != NetworkLink::none; });
  if (Call* call = m_manager.call(); connected && call && call->isLive()) call->renegotiation().scheduleIceRestart();
}

// The callbacks hold a QPointer to the manager, so an event that arrives after its destruction is
// dropped. Each one asks the manager for its CallInbound or GroupCalls when the event comes, not
// when the table is built.
CallHubHandlers CallHubLink::handlers() {
  const QPointer<CallManager> manager(&m_manager);
  const auto to = [manager](void (CallInbound::*handler)(const QString&, const QJsonObject&)) {
    return [manager, handler](const QString& from, const QJsonObject& payload) {
      if (manager) (manager->inbound().*handler)(from, payload);
    };
  };
  const auto groupTo = [manager](void (GroupCalls::*handler)(const QString&, const QJsonObject&)) {
    return [manager, handler](const QString& from, const QJsonObject& payload) {
      if (manager) (manager->groups().*handler)(from, payload);
    };
  };
  CallHubHandlers h;
  h.onOffer = to(&CallInbound::onOffer);
  h.onAnswer = to(&CallInbound::onAnswer);
  h.onIceCandidate = to(&CallInbound::onIceCandidate);
  h.onHangUp = to(&CallInbound::onHangUp);
  h.onDecline = to(&CallInbound::onDecline);
  h.onHandledElsewhere = to(&CallInbound::onHandledElsewhere);
  h.onReaction = to(&CallInbound::onReaction);
  h.onIncomingGroupCall = groupTo(&GroupCalls::onInvite);
  h.onRemovedFromCallRoom = groupTo(&GroupCalls::onRemovedFromRoom);
  // Roster events carry a room and a user instead of a sender and a payload, hence a separate
  // adapter.
  const auto roster = [manager](void (GroupCalls::*handler)(const QString&, const QString&)) {
    return [manager, handler](const QString& room, const QString& user) {
      if (manager) (manager->groups().*handler)(room, user);
    };
  };
  h.onParticipantJoined = roster(&GroupCalls::onParticipantJoined);
  h.onParticipantLeft = roster(&GroupCalls::onParticipantLeft);
  const QPointer<CallHubLink> self(this);
  h.onConnectionState = [self](bool connected) {
    if (self) self->onState(connected);
  };
  return h;
}

// Does not throw on a failed attempt; it schedules another instead. m_connecting stays set through
// the wait, so a second call returns at once. m_connected is set by onState, not here.
QCoro::Task<> CallHubLink::connect() {
  if (m_connected || m_connecting) co_return;
  const QPointer<CallHubLink> self(this);
  m_connecting = true;
  bool failed = false;
  try {
    co_await m_signaling->connect(handlers());
  } catch (...) {
    // The retry below tries again in 5 s.
    failed = true;
  }
  if (!self) co_return;
  if (failed)
    scheduleRetry();
  else
    m_retryTimer.cancel();
  m_connecting = false;
}

// Gives the hub to the caller, who owns it from then on. The timer is cancelled so that no pending
// retry connects again, and the flags are cleared so that a later connect starts afresh.
std::unique_ptr<HubConnection> CallHubLink::release() {
  m_retryTimer.cancel();
  m_connected = false;
  m_connecting = false;
  m_lastDropAt.reset();
  return m_signaling->releaseHub();
}

void CallHubLink::onState(bool connected) {
  // Set before anything else, because scheduleRetry below does nothing while this is true.
  m_connected = connected;
  if (connected) {
    m_connecting = false;
    // Forgetting the last drop lets the first one after a reconnect show its status at once.
    m_lastDropAt.reset();
    // Only the two texts about the hub are cleared; any other status stays.
    if (m_manager.status() == CallText::hubDown || m_manager.status() == CallText::reconnecting)
      m_owner.setStatus(std::nullopt);
    // The path may have changed with the hub's: a fresh one is negotiated.
    if (Call* call = m_manager.call()) call->renegotiation().restartForNewPath();
  } else {
    m_owner.setStatus(CallText::hubDown);
    scheduleRetry();
  }
  m_manager.notifyListeners();
}

void CallHubLink::scheduleRetry() {
  // At most one retry is pending, however many drops ask for one.
  if (m_connected || m_retryTimer.isActive()) return;
  m_retryTimer = Clock::instance().startTimer(hubRetryDelay, false, this, [this] {
    // The fired timer is dropped first, so that a failed attempt can arm the next one.
    m_retryTimer = ClockTimer();
    if (m_connected) return;
    fireAndForget(
        [](QPointer<CallHubLink> self) -> QCoro::Task<> {
          bool signedIn = true;
          try {
            const QString user = co_await self->m_manager.host().signedInUserId();
            // An empty id means nobody is signed in, and the retries end here: no connect, so no
            // new timer.
            signedIn = !user.isEmpty();
          } catch (...) {
            // Unreadable: try the hub anyway.
          }
          if (!self || !signedIn) co_return;
          co_await self->connect();
        }(QPointer<CallHubLink>(this)),
        QStringLiteral("call.hub_retry"));
  });
}

bool CallHubLink::isTransientCallHubDrop(const QString& error) {
  static const QStringList markers = {"not connected",     "server timeout",  "server is taking",  "taking too long",
                                      "timed out waiting", "timeout",         "connection closed", "disconnected",
                                      "websocket",         "socketexception", "failed host lookup"};
  // A marker may stand anywhere in the text and in any case: "Server timeout (30000 ms) elapsed"
  // matches "server timeout".
  const QString text = error.toLower();
  return std::any_of(markers.begin(), markers.end(), [&](const QString& m) { return text.contains(m); });
}

// Returns true when the error was handled as a brief loss of the hub, false when it is another
// kind of error or the LAN is in use. Drops within hubDropWindow of the last one counted are
// absorbed without touching the status. Absorbed drops do not move the start of the window, so a
// long run of them is counted again once it has passed.
bool CallHubLink::coalesceHubDrop(const QString& error) {
  if (m_lan || !isTransientCallHubDrop(error)) return false;
  // Comes before the window test, so an absorbed drop also makes sure that a retry is pending.
  if (!m_connected) scheduleRetry();
  // Monotonic time, so a change of the wall clock neither stretches nor shortens the window.
  const qint64 now = Clock::instance().monotonicMs();
  if (m_lastDropAt && now - *m_lastDropAt <= hubDropWindow.count()) return true;
  m_lastDropAt = now;
  if (m_manager.status() != CallText::reconnecting) {
    m_owner.setStatus(CallText::reconnecting);
    m_manager.notifyListeners();
  }
  return true;
}

// --- sending

QCoro::Task<> CallHubLink::send(Signal signal, QString peer, QJsonObject payload) {
  // The route is chosen once, at the start. A LAN failure does not fall back to the hub; it
  // reaches the caller, as a hub failure does. The local pointer stays usable if disableLan clears
  // m_lan during the wait.
  if (QPointer<LanCallSignaling> lan = m_lan) {
    const OrderedJson body = OrderedJsonIo::fromQJson(payload);
    switch (signal) {
      case Signal::offer:
        co_await lan->sendOffer(peer, body);
        break;
      case Signal::answer:
        co_await lan->sendAnswer(peer, body);
        break;
      case Signal::hangUp:
        co_await lan->sendHangUp(peer, body);
        break;
      case Signal::decline:
        co_await lan->sendDecline(peer, body);
        break;
    }
    co_return;
  }
  switch (signal) {
    case Signal::offer:
      co_await m_signaling->sendOffer(peer, payload);
      break;
    case Signal::answer:
      co_await m_signaling->sendAnswer(peer, payload);
      break;
    case Signal::hangUp:
      co_await m_signaling->sendHangUp(peer, payload);
      break;
    case Signal::decline:
      co_await m_signaling->sendDecline(peer, payload);
      break;
  }
}

void CallHubLink::sendUnawaited(Signal signal, const QString& peer, const QJsonObject& payload, const QString& site) {
  // Peer and payload arrive as references that may end before the send does, so the coroutine
  // takes its own copies.
  fireAndForget(
      [](QPointer<CallHubLink> self, Signal signal, QString to, QJsonObject payload) -> QCoro::Task<> {
        try {
          if (self) co_await self->send(signal, to, payload);
        } catch (...) {
          // Nothing waits for it: the far side's own timeouts and guards cover a loss.
        }
      }(QPointer<CallHubLink>(this), signal, peer, payload),
      site);
}

void CallHubLink::sendIceCandidate(const QString& peer, const QJsonObject& payload) {
  // Once a peer has proved unreachable on the LAN, its further candidates are dropped. The hub
  // route ignores this set.
  if (m_lan && m_lanUnreachable.contains(peer)) return;
  fireAndForget(sendIceCandidateTask(peer, payload), QStringLiteral("call.ice_send"));
}

QCoro::Task<> CallHubLink::sendIceCandidateTask(QString peer, QJsonObject payload) {
  const QPointer<CallHubLink> self(this);
  if (QPointer<LanCallSignaling> lan = m_lan) {
    bool unreachable = false;
    try {
      co_await lan->sendIceCandidate(peer, OrderedJsonIo::fromQJson(payload));
    } catch (const LanPeerUnreachable&) {
      unreachable = true;
    } catch (...) {
      // Another LAN failure: the next candidate may get through.
    }
    // Several candidates can be under way to the same peer. The first to fail adds the peer to the
    // set and tells CallInbound; the others find it there and stop, so one lost peer is reported
    // once.
    if (!self || !unreachable || m_lanUnreachable.contains(peer)) co_return;
    m_lanUnreachable.insert(peer);
    co_await m_manager.inbound().onLanPeerUnreachable();
    co_return;
  }
  try {
    co_await m_signaling->sendIceCandidate(peer, payload);
  } catch (const std::exception& e) {
    // The error is not passed on. A text that reads as a brief drop updates the status and retry;
    // any other is ignored.
    if (self) coalesceHubDrop(QString::fromUtf8(e.what()));
  }
}

QCoro::Task<> CallHubLink::broadcast(QStringList recipients, QJsonObject payload) {
  const QPointer<CallHubLink> self(this);
  // People are told one after another. The link is checked on every turn because m_signaling
  // belongs to it.
  for (const QString& to : recipients) {
    if (!self) co_return;
    try {
      co_await m_signaling->sendReaction(to, payload);
    } catch (...) {
      // Best effort: the next person is still told.
    }
  }
}

QCoro::Task<> CallHubLink::sendReaction(QString peerUserId, QJsonObject reaction) {
  // A separate hub, when set, takes precedence. The QPointer becomes null when that hub is
  // destroyed, so reactions then return to m_signaling. Unlike broadcast, this lets a failure
  // reach the caller.
  QPointer<HubConnection> hub = m_reactionHub;
  if (!hub) {
    co_await m_signaling->sendReaction(std::move(peerUserId), std::move(reaction));
    co_return;
  }
  QJsonArray arguments;
  // The order matters, since hub arguments are matched by position: the recipient, then the
  // reaction.
  arguments.append(peerUserId);
  arguments.append(reaction);
  co_await hub->send(QStringLiteral("SendReaction"), arguments);
}

// --- the LAN

LanSignalingHandlers CallHubLink::lanHandlers() {
  // Signals from the LAN end in the same CallInbound methods as those from the hub. Here
  // lanSignalReceived is emitted before the handler runs, so listeners hear of a signal before it
  // takes effect.
  const QPointer<CallManager> manager(&m_manager);
  const auto inbound = [manager](const char* kind, void (CallInbound::*handler)(const QString&, const QJsonObject&)) {
    return [manager, kind, handler](QString from, QJsonObject payload) -> QCoro::Task<> {
      if (!manager) co_return;
      Q_EMIT manager->lanSignalReceived(QString::fromLatin1(kind), from, payload);
      (manager->inbound().*handler)(from, payload);
    };
  };
  LanSignalingHandlers handlers;
  handlers.offer = inbound("offer", &CallInbound::onOffer);
  handlers.answer = inbound("answer", &CallInbound::onAnswer);
  handlers.ice = inbound("ice", &CallInbound::onIceCandidate);
  handlers.hangUp = inbound("hangup", &CallInbound::onHangUp);
  handlers.decline = inbound("decline", &CallInbound::onDecline);
  // Not a call signal: the host handles it, and the LAN session can wait for it to finish.
  handlers.message = [manager](QString from, QJsonObject payload) -> QCoro::Task<> {
    if (manager) co_await manager->host().handleLanMessage(std::move(from), std::move(payload));
  };
  // The LAN session's own state is ignored, so it does not disturb the status that onState keeps
  // for the hub.
  handlers.status = [](bool) {};
  return handlers;
}

QCoro::Task<> CallHubLink::enableLan(QString displayName, QString userId) {
  if (m_lan) co_return;
  const QPointer<CallHubLink> self(this);
  CallManagerHost& host = m_manager.host();
  std::unique_ptr<LanCallSignaling> made = host.makeLanSignaling(userId, displayName);
  LanCallSignaling* session = made.release();
  // The link owns the session as its parent from here, so destroying the link during the connect
  // also destroys the session.
  session->setParent(this);
  QPointer<LanCallSignaling> guard(session);
  try {
    co_await session->connect(lanHandlers());
  } catch (...) {
    // The session is discarded, and the caller gets the error with m_lan still unset.
    if (guard) guard->deleteLater();
    throw;
  }
  if (!self || !guard) co_return;
  if (m_lan) {
    // Another enable won meanwhile; this one is not needed.
    guard->deleteLater();
    co_return;
  }
  // Set only once the session is connected; until then send keeps using the hub.
  m_lan = session;
  // Passes the pointer to sendLanMessage as an argument, so a send already under way does not
  // depend on this lambda, which unbinding may destroy.
  host.bindLanMessaging(userId, [guard](QString to, OrderedJson payload) {
    return sendLanMessage(guard, std::move(to), std::move(payload));
  });
  m_manager.notifyListeners();
}

QCoro::Task<> CallHubLink::disableLan() {
  QPointer<LanCallSignaling> session = m_lan;
  if (!session) co_return;
  // Cleared before the wait, so new signals take the hub at once and a second call returns early.
  // Listeners told below then see no LAN peers.
  m_lan = nullptr;
  m_manager.host().unbindLanMessaging();
  m_manager.notifyListeners();
  co_await session->dispose();
  if (session) session->deleteLater();
}

QList<LanCallPeer> CallHubLink::lanPeers() const { return m_lan ? m_lan->peers() : QList<LanCallPeer>(); }

// Null while the LAN is off, so callers have to check it.
LanCallDiscovery* CallHubLink::lanPeersStream() const { return m_lan ? m_lan->peersStream() : nullptr; }
