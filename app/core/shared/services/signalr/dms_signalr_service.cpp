/*
 * Runs one account's link to the direct-message hub and hands its events to listeners tied to
 * owner objects. connect() first registers the listeners, then reports an open link, waits for the
 * attempt under way or runs startConnection(), which binds the events to a new hub before starting
 * it and keeps that hub as m_hub only if it came up. Events pass through dispatchDirect() or
 * dispatchGroup() to the live entries, while requests leave through invokeHub(). disconnect() and
 * the destructor move m_generation on, which tells an attempt still waiting that its connection is
 * no longer wanted.
 */
#include "core/shared/services/signalr/dms_signalr_service.h"

#include "core/runtime/async.h"

#include "core/shared/services/auth/auth_storage.h"

#include <QJsonArray>

#include <utility>

namespace {

using Kind = DMSSignalRService::Kind;

// One row per direct event: bindEvents() uses the hub name and the kind, connect() uses the kind
// and the member of Listeners that holds the callback.
struct KindBinding {
  Kind kind;
  const char* event;
  DMSSignalRService::Listener DMSSignalRService::Listeners::*field;
};

using L = DMSSignalRService::Listeners;
// Rows must stand in the order of Kind, because eventName() indexes by the enum's value:
// directVoice is 2, so row 2 must be "DirectVoiceReceived". A new kind needs an enum entry, a
// Listeners member, a row here and a higher kindCount; a row left out would still compile and
// leave a null event name at the end.
constexpr std::array<KindBinding, DMSSignalRService::kindCount> kindBindings = {{
    {Kind::directMessage, "DirectMessageReceived", &L::onDirectMessage},
    {Kind::directMessageSent, "DirectMessageSent", &L::onDirectMessageSent},
    {Kind::directVoice, "DirectVoiceReceived", &L::onDirectVoice},
    {Kind::directVoiceSent, "DirectVoiceSent", &L::onDirectVoiceSent},
    {Kind::directAttachment, "DirectAttachmentReceived", &L::onDirectAttachment},
    {Kind::directAttachmentSent, "DirectAttachmentSent", &L::onDirectAttachmentSent},
    {Kind::directRead, "DirectRead", &L::onDirectRead},
    {Kind::directMessageEdited, "DirectMessageEdited", &L::onDirectMessageEdited},
    {Kind::directMessageDeleted, "DirectMessageDeleted", &L::onDirectMessageDeleted},
    {Kind::directConversationDeleted, "DirectConversationDeleted", &L::onDirectConversationDeleted},
    {Kind::directDelivered, "DirectDelivered", &L::onDirectDelivered},
    {Kind::directReactionChanged, "DirectReactionChanged", &L::onDirectReactionChanged},
    {Kind::directMessagePinned, "DirectMessagePinned", &L::onDirectMessagePinned},
    {Kind::directTyping, "DirectTyping", &L::onDirectTyping},
    {Kind::presenceChanged, "PresenceChanged", &L::onPresenceChanged},
    {Kind::directError, "DirectError", &L::onDirectError},
}};

}  // namespace

DMSSignalRService::DMSSignalRService(AccountSession::Key) {}

// The account's session ends: the connection closes; its state listeners
// are told as it goes.
DMSSignalRService::~DMSSignalRService() {
  // Moved on first, because a QPointer to this object stays set until the QObject base is
  // destroyed; until then the generation is what tells a waiting attempt that it is unwanted.
  ++m_generation;
  std::unique_ptr<HubConnection> hub = std::move(m_hub);
  if (!hub) return;
  // Cuts the closed and reconnected signals to this object before the stop, which goes on after
  // the destructor. The listeners get their single false from the direct call that follows.
  hub->disconnect(this);
  notifyState(false);
  fireAndForget(stopHubQuietly(std::move(hub)), QStringLiteral("dms.account_end"));
}

// Looked up through the current account session on each call, so callers should ask again rather
// than keep the reference across an account change.
DMSSignalRService& DMSSignalRService::instance() { return AccountSession::current().get<DMSSignalRService>(); }

QString DMSSignalRService::eventName(Kind kind) {
  return QString::fromLatin1(kindBindings[static_cast<size_t>(kind)].event);
}

// bindEvents() subscribes to exactly these names and dispatchGroup() compares them by case. A
// handler registered under another spelling is stored but does not get called.
const QStringList& DMSSignalRService::groupEvents() {
  static const QStringList names = {"GroupMessageReceived", "GroupMessageDeleted", "GroupCreated",
                                    "GroupUpdated",         "GroupMemberAdded",    "GroupMemberRemoved",
                                    "GroupDeleted",         "GroupError",          "AgentRelayReceived",
                                    "AgentRelaySent"};
  return names;
}

// The hub asks with the number of attempts that have failed since the link was lost. 0 gives an
// immediate try and 2 gives 10 s; after the fourth failure 4 gives nullopt, which makes the hub
// close.
std::optional<Millis> DMSSignalRService::defaultRetryDelay(int previousAttempts) {
  static constexpr std::array<int, 4> delays = {0, 2000, 10000, 30000};
  if (previousAttempts < 0) previousAttempts = 0;
  if (previousAttempts >= static_cast<int>(delays.size())) return std::nullopt;
  return Millis(delays[static_cast<size_t>(previousAttempts)]);
}

// Listeners cannot tell a payload that was not an object from one that was an empty object; both
// reach them as {}.
QJsonObject DMSSignalRService::normalisePayload(const QJsonArray& arguments) {
  return hubPayloadObject(arguments).value_or(QJsonObject());
}

template <typename F>
void DMSSignalRService::addEntry(QList<Entry<F>>& list, QObject* owner, F fn) {
  // connect() passes all fields of Listeners through here, most of them possibly unset. An empty
  // function is skipped, so it leaves the owner's earlier listener in place instead of removing
  // it.
  if (!owner || !fn) return;
  // One pass drops both dead owners and this owner's earlier entry. The new entry goes to the end,
  // so registering again also moves the owner to the back of the calling order.
  list.removeIf([owner](const Entry<F>& e) { return !e.owner || e.owner == owner; });
  list.append(Entry<F>{QPointer<QObject>(owner), std::move(fn)});
}

// Drops the entries whose owners are gone; the copy lets listeners register
// or leave while it is being called.
template <typename F>
QList<DMSSignalRService::Entry<F>> DMSSignalRService::liveEntries(QList<Entry<F>>& list) {
  list.removeIf([](const Entry<F>& e) { return !e.owner; });
  return list;
}

// Counts live owners without removing the dead entries, which stay until the next registration or
// dispatch for that list.
int DMSSignalRService::listenerCount(Kind kind) const {
  int n = 0;
  for (const auto& e : m_direct[static_cast<size_t>(kind)]) n += e.owner ? 1 : 0;
  return n;
}

int DMSSignalRService::groupHandlerCount(const QString& event) const {
  int n = 0;
  for (const auto& [name, list] : m_group)
    if (name == event)
      for (const auto& e : list) n += e.owner ? 1 : 0;
  return n;
}

int DMSSignalRService::stateListenerCount() const {
  int n = 0;
  for (const auto& e : m_state) n += e.owner ? 1 : 0;
  return n;
}

void DMSSignalRService::addDirectMessageHandler(QObject* owner, Listener listener) {
  addEntry(m_direct[static_cast<size_t>(Kind::directMessage)], owner, std::move(listener));
}

void DMSSignalRService::addDirectHandler(Kind kind, QObject* owner, Listener listener) {
  addEntry(m_direct[static_cast<size_t>(kind)], owner, std::move(listener));
}

void DMSSignalRService::addConnectionStateHandler(QObject* owner, StateListener listener) {
  addEntry(m_state, owner, std::move(listener));
}

void DMSSignalRService::addGroupHandler(const QString& event, QObject* owner, Listener handler) {
  for (auto& [name, list] : m_group)
    if (name == event) {
      addEntry(list, owner, std::move(handler));
      return;
    }
  // The first handler of an event name creates its list; later ones find it in the loop above.
  m_group.append({event, {}});
  addEntry(m_group.last().second, owner, std::move(handler));
}

// Dispatch runs on a copy of the list, so a handler removed while its event is being delivered may
// still be called for that event. The emptied list keeps its place in m_group.
void DMSSignalRService::removeGroupHandler(const QString& event, QObject* owner) {
  for (auto& [name, list] : m_group)
    if (name == event) list.removeIf([owner](const Entry<Listener>& e) { return !e.owner || e.owner == owner; });
}

// m_hub stays set while the hub reconnects and after it has closed by itself, so the pointer alone
// does not mean that the link is up.
bool DMSSignalRService::connected() const { return m_hub && m_hub->isConnected(); }

// m_hubUserId is not cleared when the link goes down, so it counts only together with connected().
QString DMSSignalRService::connectedUserId() const { return connected() ? m_hubUserId : QString(); }

// The owner is tested again before each call, because a listener called earlier in the loop may
// have deleted it.
void DMSSignalRService::notifyState(bool up) {
  for (const auto& e : liveEntries(m_state))
    if (e.owner) e.fn(up);
}

void DMSSignalRService::dispatchDirect(Kind kind, const QJsonArray& args) {
  // An event without arguments is dropped, whereas one whose argument is not an object still
  // reaches the listeners as an empty object.
  if (args.isEmpty()) return;
  const QJsonObject payload = normalisePayload(args);
  for (const auto& e : liveEntries(m_direct[static_cast<size_t>(kind)]))
    if (e.owner) e.fn(payload);
}

void DMSSignalRService::dispatchGroup(const QString& event, const QJsonArray& args) {
  if (args.isEmpty()) return;
  for (auto& [name, list] : m_group) {
    if (name != event) continue;
    // The loop below runs on this copy and returns straight after it. A handler may add a new
    // event name, which can move the lists inside m_group, so `list` must not be touched once
    // handlers run.
    const auto handlers = liveEntries(list);
    if (handlers.isEmpty()) return;
    const QJsonObject payload = normalisePayload(args);
    for (const auto& e : handlers)
      if (e.owner) e.fn(payload);
    return;
  }
}

void DMSSignalRService::bindEvents(HubConnection& hub) {
  for (const KindBinding& b : kindBindings)
    hub.onArguments(QString::fromLatin1(b.event), &hub,
                    [this, kind = b.kind](const QJsonArray& args) { dispatchDirect(kind, args); });
  for (const QString& name : groupEvents())
    hub.onArguments(name, &hub, [this, name](const QJsonArray& args) { dispatchGroup(name, args); });
}

QCoro::Task<> DMSSignalRService::connect(Listeners listeners) {
  // Registration comes before the link is looked at, so that on each path below the new state
  // listener is in the list when the state is told.
  for (const KindBinding& b : kindBindings)
    addEntry(m_direct[static_cast<size_t>(b.kind)], listeners.owner, listeners.*(b.field));
  addEntry(m_state, listeners.owner, std::move(listeners.onConnectionState));

  if (connected()) {
    // Repeats true to every state listener, not just the one being added, so listeners must accept
    // the same state twice.
    notifyState(true);
    co_return;
  }
  // The completer is copied before the wait, since startConnection() resets m_starting before it
  // completes the shared result.
  if (m_starting) {
    // The attempt under way tells every state listener, the new ones too.
    const Completer<bool> running = *m_starting;
    (void)co_await running.future();
    co_return;
  }
  co_await startConnection();
}

// Without an owner nothing gets registered, so this just brings the link up for the listeners
// already there.
QCoro::Task<> DMSSignalRService::connect() { return connect(Listeners{}); }

QCoro::Task<> DMSSignalRService::startConnection() {
  const QPointer<DMSSignalRService> self(this);
  // Taken before the first wait, so that a disconnect() at any later point of the attempt shows as
  // a changed number.
  const quint64 generation = m_generation;
  const AuthSession session = co_await AuthStorage::readLive();
  if (!self) co_return;
  const QString userId = session.userId.value_or(QString());
  // Checked again because m_starting is not set until further down: another connect() may have got
  // ahead while the session was read. Without a user id the attempt ends and no state is told.
  if (userId.isEmpty() || generation != m_generation || m_starting || connected()) co_return;

  // Resolved before m_starting is set. An exception after that point would leave the marker
  // behind, and later connect() calls would wait for an attempt that no longer runs.
  const QString base = secureHubBaseUrl();

  Completer<bool> done;
  m_starting = done;

  HubConnectionOptions options = apiHubOptions(base, QLatin1String(hubPath), session);
  options.reconnectDelay = &DMSSignalRService::defaultRetryDelay;

  auto hub = std::make_unique<HubConnection>(options);
  // Bound before the start, so that events arriving right after the handshake already have their
  // handlers.
  bindEvents(*hub);

  const std::function<bool()> stillWanted = [self, generation] { return self && generation == self->m_generation; };
  const bool started = co_await startHubWithRefresh(hub.get(), stillWanted);
  if (!self) {
    // Gone with the account's session.
    co_await stopHubQuietly(std::move(hub));
    done.complete(false);
    co_return;
  }

  // Cleared before any listener or waiter runs, so that one calling connect() again does not wait
  // for this finished attempt.
  m_starting.reset();
  if (generation != m_generation) {
    // A disconnect came while starting: this connection is not wanted.
    co_await stopHubQuietly(std::move(hub));
    done.complete(false);
    co_return;
  }
  // The earlier connection (closed, or given up reconnecting) goes now: a
  // leftover one would deliver every event a second time.
  std::unique_ptr<HubConnection> earlier = std::move(m_hub);
  // Without this, the closing of the earlier hub could report false after the new one has reported
  // true.
  if (earlier) earlier->disconnect(this);
  if (started) {
    m_hub = std::move(hub);
    // Set before the listeners are told, because they may read connectedUserId() as soon as they
    // hear true.
    m_hubUserId = userId;
    // These signals are hooked up after the start, so the first true is told by hand below. While
    // the hub is between loss and reconnection the listeners hear nothing; they hear true when it
    // is back or false once it gives up.
    QObject::connect(m_hub.get(), &HubConnection::reconnected, this, [this](const QString&) { notifyState(true); });
    QObject::connect(m_hub.get(), &HubConnection::closed, this, [this](const QString&) { notifyState(false); });
    notifyState(true);
  } else {
    co_await stopHubQuietly(std::move(hub));
    notifyState(false);
  }
  // Completed after the state listeners were told and before the earlier hub is stopped, so
  // waiting connect() calls are not held up by that stop.
  done.complete(started);
  co_await stopHubQuietly(std::move(earlier));
}

QCoro::Task<> DMSSignalRService::disconnect() {
  // Also calls off an attempt under way, which has no m_hub yet: startConnection() compares this
  // number after its start and then stops its own hub.
  ++m_generation;
  // Moved out before the wait, so a connect() during the stop builds its own hub and is not mixed
  // up with the one going down.
  std::unique_ptr<HubConnection> hub = std::move(m_hub);
  if (!hub) co_return;
  // The closed signal tells the state listeners.
  try {
    co_await hub->stop();
  } catch (...) {
    // The hub is dropped either way; a failed stop leaves nothing to undo.
  }
  // Comes after the stop, unlike in the destructor, because here the closed signal has to get
  // through to the state listeners.
  hub->disconnect(this);
  // The stop may finish inside a signal of the hub's own socket.
  hub.release()->deleteLater();
}


// A hub that is set but reconnecting throws as well, from invoke(), which accepts calls in the
// connected state alone.
QCoro::Task<QJsonValue> DMSSignalRService::invokeHub(QString method, QJsonArray arguments) {
  // Never a silent success: callers learn that nothing went out.
  if (!m_hub) throw HubException::notConnected();
  // A stop while waiting fails the invocation before the connection goes.
  QJsonValue result = co_await m_hub->invoke(std::move(method), std::move(arguments));
  co_return result;
}

QCoro::Task<> DMSSignalRService::call(QString method, QJsonArray arguments) {
  (void)co_await invokeHub(std::move(method), std::move(arguments));
}

// The list has three elements with or without a reply, since the hub method takes its arguments by
// position.
QCoro::Task<> DMSSignalRService::sendText(QString peerUserId, QString text, std::optional<QString> replyToId) {
  return call(QStringLiteral("SendMessage"), QJsonArray{peerUserId, text, replyToId.value_or(QString())});
}

QCoro::Task<> DMSSignalRService::sendVoice(QString peerUserId, QString audioBase64, std::optional<QString> replyToId) {
  return call(QStringLiteral("SendVoice"), QJsonArray{peerUserId, audioBase64, replyToId.value_or(QString())});
}

QCoro::Task<> DMSSignalRService::sendAttachment(QString peerUserId, QString attachmentJson, QString caption) {
  return call(QStringLiteral("SendAttachment"), QJsonArray{peerUserId, attachmentJson, caption, QString()});
}

QCoro::Task<> DMSSignalRService::sendGroupMessage(QString groupId, QString text, std::optional<QString> replyToId) {
  return call(QStringLiteral("SendGroupMessage"), QJsonArray{groupId, text, replyToId.value_or(QString())});
}

QCoro::Task<> DMSSignalRService::sendGroupAttachment(QString groupId, QString attachmentJson, QString caption) {
  return call(QStringLiteral("SendGroupAttachment"), QJsonArray{groupId, attachmentJson, caption, QString()});
}

QCoro::Task<> DMSSignalRService::editMessage(QString messageId, QString text) {
  return call(QStringLiteral("EditMessage"), QJsonArray{messageId, text});
}

QCoro::Task<> DMSSignalRService::deleteMessage(QString messageId, bool forEveryone) {
  return call(QStringLiteral("DeleteMessage"), QJsonArray{messageId, forEveryone});
}

QCoro::Task<> DMSSignalRService::addReaction(QString messageId, QString emoji) {
  return call(QStringLiteral("AddReaction"), QJsonArray{messageId, emoji});
}

QCoro::Task<> DMSSignalRService::removeReaction(QString messageId, QString emoji) {
  return call(QStringLiteral("RemoveReaction"), QJsonArray{messageId, emoji});
}

QCoro::Task<> DMSSignalRService::pinMessage(QString messageId, bool pinned) {
  return call(QStringLiteral("PinMessage"), QJsonArray{messageId, pinned});
}

QCoro::Task<> DMSSignalRService::markRead(QString otherUserId) {
  return call(QStringLiteral("MarkRead"), QJsonArray{otherUserId});
}

QCoro::Task<> DMSSignalRService::ackReceived(QString messageId) {
  return call(QStringLiteral("AcknowledgeReceived"), QJsonArray{messageId});
}

QCoro::Task<> DMSSignalRService::sendTyping(QString peerUserId, bool typing) {
  return call(QStringLiteral("Typing"), QJsonArray{peerUserId, typing});
}

QCoro::Task<QList<QJsonObject>> DMSSignalRService::fetchPage(QString method, QJsonArray arguments) {
  // Only a missing hub gives an empty page. One that exists but is down makes invokeHub() throw,
  // so the caller can tell that the fetch failed.
  if (!m_hub) co_return QList<QJsonObject>{};
  const QJsonValue answer = co_await invokeHub(std::move(method), std::move(arguments));
  QList<QJsonObject> out;
  if (!answer.isArray()) co_return out;
  for (const QJsonValue& v : answer.toArray()) {
    // The whole page fails, because leaving one element out would look to the caller like a
    // complete page with a message missing.
    if (!v.isObject()) throw std::runtime_error("message page holds an element that is not an object");
    out.append(v.toObject());
  }
  co_return out;
}

QCoro::Task<QList<QJsonObject>> DMSSignalRService::getMessages(QString otherUserId) {
  return fetchPage(QStringLiteral("GetMessages"), QJsonArray{otherUserId, 200});
}

QCoro::Task<QList<QJsonObject>> DMSSignalRService::getMessagesSince(QString otherUserId, QString sinceIso) {
  return fetchPage(QStringLiteral("GetMessagesSince"), QJsonArray{otherUserId, sinceIso});
}

QCoro::Task<QList<QJsonObject>> DMSSignalRService::getMessagesBefore(QString otherUserId, QString beforeIso) {
  return fetchPage(QStringLiteral("GetMessagesBefore"), QJsonArray{otherUserId, 100, beforeIso});
}

QCoro::Task<QList<QJsonObject>> DMSSignalRService::getPresence(QStringList userIds) {
  QList<QJsonObject> out;
  // An empty id list is answered here without a call to the hub.
  if (userIds.isEmpty() || !m_hub) co_return out;
  const QJsonArray args{QJsonArray::fromStringList(userIds)};
  const QJsonValue answer = co_await invokeHub(QStringLiteral("GetPresence"), args);
  if (!answer.isArray()) co_return out;
  for (const QJsonValue& v : answer.toArray())
    if (v.isObject()) out.append(v.toObject());
  co_return out;
}
