/*
 * Keeps a call hub connection open for each saved account that is not the active one, so their
 * calls can be shown and answered. sync() compares the saved accounts with m_hubs, closing and
 * opening connections to match; it runs on start, on a change of active account and on a timer. An
 * incoming signal becomes the one pending call, unless its id was seen recently. answer() switches
 * accounts and remembers the call for a limited time, so that the offer or invite arriving in the
 * new session can be claimed once through the take methods. Coroutines check a QPointer after
 * waiting, since the listener may be gone by then.
 */
#include "features/calls/services/multi_account_call_listener.h"

#include "core/config/app_env.h"
#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/auth/active_account_change.h"
#include "core/shared/services/signalr/api_hub_options.h"
#include "core/shared/services/signalr/dms_signalr_service.h"
#include "core/shared/services/signalr/hub_connection.h"

#include <QJsonDocument>
#include <QPointer>
#include <QUrl>

#include <algorithm>

MultiAccountCallListener& MultiAccountCallListener::instance() {
  return AppRoot::current().get<MultiAccountCallListener>();
}

MultiAccountCallListener::MultiAccountCallListener(AppRoot::Key) {}

MultiAccountCallListener::~MultiAccountCallListener() {
  // The timer and the watch go first, so neither can start a sync while the connections are being
  // destroyed.
  m_timer.cancel();
  QObject::disconnect(m_activeWatch);
  // The connections close as they go.
  m_hubs.clear();
}

// ---- reading events

std::optional<MultiAccountCallListener::Signal> MultiAccountCallListener::parseSignal(const QJsonArray& arguments) {
  // A signal needs a sender and a payload. Without a usable sender it is dropped, but an
  // unreadable payload only leaves the data empty, and the call still goes through with made-up or
  // default values.
  if (arguments.size() < 2) return std::nullopt;
  const QJsonValue first = arguments.at(0);
  QString sender;
  if (first.isString())
    sender = first.toString();
  else if (first.isDouble())
    sender = QString::number(first.toDouble());
  if (sender.isEmpty()) return std::nullopt;
  const QJsonValue second = arguments.at(1);
  QJsonObject data;
  if (second.isObject()) {
    data = second.toObject();
  } else if (second.isString()) {
    const QJsonDocument doc = QJsonDocument::fromJson(second.toString().toUtf8());
    if (doc.isObject()) data = doc.object();
  }
  return Signal{sender, data};
}

// The order of the keys is their priority. A value that is blank, or is neither text, number nor
// boolean, passes the turn to the next key.
QString MultiAccountCallListener::stringOf(const QJsonObject& data, const QStringList& keys) {
  for (const QString& key : keys) {
    const QJsonValue v = data.value(key);
    QString text;
    if (v.isString())
      text = v.toString();
    else if (v.isDouble())
      text = QString::number(v.toDouble());
    else if (v.isBool())
      text = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    text = text.trimmed();
    if (!text.isEmpty()) return text;
  }
  return {};
}

QString MultiAccountCallListener::callIdOf(const QJsonObject& data, const QString& sender) {
  const QString id = stringOf(data, {"callId", "call_id", "callid", "roomId", "room_id"});
  if (!id.isEmpty()) return id;
  // Time is cut into windows of two minutes, so repeats of an offer without an id share one
  // made-up id within a window. For sender "u1", 240,000 to 359,999 ms all give "offer:u1:2".
  const qint64 slot = Clock::instance().nowMsSinceEpoch() / 120'000;
  return QStringLiteral("offer:") + sender + u':' + QString::number(slot);
}

bool MultiAccountCallListener::isVideo(const QJsonObject& data) {
  // The first key present decides. A boolean is the answer; anything else ends the search and
  // leaves it to the call type. So "video" set to the text "yes" hides a true "isVideo", and a
  // call type of "voice" then gives false.
  for (const char* key : {"video", "isVideo", "IsVideo"}) {
    const QJsonValue v = data.value(QLatin1String(key));
    if (v.isUndefined()) continue;
    if (v.isBool()) return v.toBool();
    break;
  }
  return stringOf(data, {"callType", "call_type"}).toLower() == u"video";
}

// An account is wanted when it is not the active one and has a token that is not about to expire.
// A missing or unreadable expiry counts as not expired. Were the margin 60 s, a token expiring at
// 12:00:00 would be wanted up to and including 11:59:00.
bool MultiAccountCallListener::isWanted(const SavedAccount& account, const QString& activeUserId, const QDateTime& nowUtc) {
  if (account.userId.isEmpty() || account.userId == activeUserId || account.token.isEmpty()) return false;
  if (account.expireDate.isEmpty()) return true;
  const QDateTime expiry = QDateTime::fromString(account.expireDate, Qt::ISODateWithMs);
  if (!expiry.isValid()) return true;
  return nowUtc <= expiry.toUTC().addSecs(-expiryMarginSeconds);
}

// ---- the connections

void MultiAccountCallListener::start() {
  // The watch and the timer are set up once, while each call to start() still asks for a sync.
  if (!m_started) {
    m_started = true;
    m_activeWatch = QObject::connect(&AccountStore::activeChanged(), &ChangeNotifier::changed, this,
                                     [this] { fireAndForget(sync(), QStringLiteral("call.accounts.active")); });
    m_timer = Clock::instance().startTimer(recheckEvery, true, this,
                                           [this] { fireAndForget(sync(), QStringLiteral("call.accounts.recheck")); });
  }
  fireAndForget(sync(), QStringLiteral("call.accounts.start"));
}

void MultiAccountCallListener::stop() {
  m_timer.cancel();
  m_started = false;
  QObject::disconnect(m_activeWatch);
  // The ids are copied first, because teardown() erases from m_hubs and would invalidate a loop
  // over it.
  QStringList ids;
  for (const auto& [id, hub] : m_hubs) ids.append(id);
  for (const QString& id : ids) fireAndForget(teardown(id), QStringLiteral("call.accounts.stop"));
  m_pending.setValue(std::nullopt);
  m_recent.clear();
}

QStringList MultiAccountCallListener::connectedAccounts() const {
  QStringList ids;
  for (const auto& [id, hub] : m_hubs) ids.append(id);
  return ids;
}

QCoro::Task<> MultiAccountCallListener::sync() {
  // A request made during a run is dropped, not queued; the timer's next re-check picks up what it
  // would have seen.
  if (m_syncing) co_return;
  m_syncing = true;
  const QPointer<MultiAccountCallListener> self(this);
  // Swallowing the failure lets the flag below be cleared. If it stayed set, every later sync
  // would return at once.
  try {
    co_await runSync();
  } catch (...) {
    // The next re-check tries again.
  }
  if (self) m_syncing = false;
}

QCoro::Task<> MultiAccountCallListener::runSync() {
  const QPointer<MultiAccountCallListener> self(this);
  const QList<SavedAccount> accounts = co_await AccountStore::listAccounts();
  const std::optional<QString> activeId = co_await AccountStore::getActiveUserId();
  if (!self) co_return;
  const QString active = activeId.value_or(QString());
  const QDateTime now = Clock::instance().nowUtc();
  QStringList wanted;
  for (const SavedAccount& a : accounts)
    if (isWanted(a, active, now)) wanted.append(a.userId);
  // Works on a copy of the ids, as teardown() changes the map. Accounts that became active,
  // expired or were removed lose their connection before new ones open.
  for (const QString& id : connectedAccounts())
    if (!wanted.contains(id)) co_await teardown(id);
  if (!self) co_return;
  for (const SavedAccount& a : accounts) {
    // An account already connected keeps its connection, even if its saved token has changed
    // since.
    if (!wanted.contains(a.userId) || m_hubs.count(a.userId)) continue;
    co_await openFor(a);
    if (!self) co_return;
  }
  // A pending call goes when its account is no longer wanted, for instance because the user
  // switched to it by other means.
  if (m_pending.value() && !wanted.contains(m_pending.value()->accountUserId)) m_pending.setValue(std::nullopt);
}

QCoro::Task<> MultiAccountCallListener::openFor(SavedAccount account) {
  const QString base = AppEnv::apiBaseUrl();
  // Without an https base address no connection is opened at all.
  if (!base.toLower().startsWith(QLatin1String("https://"))) co_return;
  HubConnectionOptions options;
  QUrl url(base);
  // The hub's path is added to that of the base address: "/api" becomes "/api/CallHub".
  url.setPath(url.path() + QStringLiteral("/CallHub"));
  options.url = url;
  const QString userId = account.userId;
  const QString openedWith = account.token;
  // Looks the token up in the saved accounts each time it is asked for, so one renewed since
  // opening is used. The token from the opening serves when the account is no longer saved or has
  // none. It captures only copied strings, so it does not depend on the listener.
  options.accessTokenProvider = [userId, openedWith]() -> QCoro::Task<QString> {
    const QList<SavedAccount> saved = co_await AccountStore::listAccounts();
    for (const SavedAccount& a : saved)
      if (a.userId == userId && !a.token.isEmpty()) co_return a.token;
    co_return openedWith;
  };
  options.reconnectDelay = &DMSSignalRService::defaultRetryDelay;
  auto hub = std::make_unique<HubConnection>(options);
  const QPointer<MultiAccountCallListener> self(this);
  // Builds the handler for direct and for group calls. Each holds its own copy of the account,
  // which tells later whose call it is.
  const auto incoming = [this, account](bool group) {
    return [this, account, group](const QJsonArray& arguments) {
      if (const std::optional<Signal> s = parseSignal(arguments))
        fireAndForget(onIncoming(account, s->sender, s->data, group), QStringLiteral("call.accounts.incoming"));
    };
  };
  // The handlers are in place before the connection starts, so an offer arriving right after it is
  // not lost.
  hub->onArguments(QStringLiteral("ReceiveOffer"), this, incoming(false));
  hub->onArguments(QStringLiteral("IncomingGroupCall"), this, incoming(true));
  hub->onArguments(QStringLiteral("ReceiveHangUp"), this, [this](const QJsonArray& arguments) {
    // Derives the id just as for the offer, so a hang-up without one still matches within the same
    // two-minute window.
    if (const std::optional<Signal> s = parseSignal(arguments)) clearIfMatches(callIdOf(s->data, s->sender));
  });
  // The coroutine owns the hub until it has started, so m_hubs never lists a connection that is
  // still being opened.
  HubConnection* raw = hub.get();
  bool started = false;
  try {
    co_await raw->start();
    started = true;
  } catch (...) {
    // The next re-check tries again.
  }
  if (!self) co_return;
  // The map is checked again, since the wait for the start may have let another connection for
  // this account in. The spare one is stopped and the registered one stays.
  if (!started || m_hubs.count(userId)) {
    fireAndForget(stopHubQuietly(std::move(hub)), QStringLiteral("call.accounts.unused"));
    co_return;
  }
  m_hubs[userId] = std::move(hub);
}

QCoro::Task<> MultiAccountCallListener::teardown(QString accountUserId) {
  const auto it = m_hubs.find(accountUserId);
  if (it == m_hubs.end()) co_return;
  // Taken out of the map before the wait, so the account counts as unconnected at once and a
  // second teardown finds nothing to stop.
  std::unique_ptr<HubConnection> hub = std::move(it->second);
  m_hubs.erase(it);
  co_await stopHubQuietly(std::move(hub));
}

QCoro::Task<> MultiAccountCallListener::onIncoming(SavedAccount account, QString sender, QJsonObject data, bool group) {
  const QPointer<MultiAccountCallListener> self(this);
  const QString callId = callIdOf(data, sender);
  if (m_recent.contains(callId)) co_return;
  const std::optional<QString> active = co_await AccountStore::getActiveUserId();
  // The account may have become active since its connection opened; its calls are then not
  // announced here.
  if (!self || active.value_or(QString()) == account.userId) co_return;
  // Checked again because two signals with the same id can both pass the first check while waiting
  // for the active user. No wait lies between this check and remembering the id, so only one gets
  // through.
  if (m_recent.contains(callId)) co_return;
  rememberCallId(callId);
  const QString name = stringOf(data, {"callerName", "caller_name", "displayName", "display_name"});
  PendingCrossAccountCall call;
  call.accountUserId = account.userId;
  call.accountLabel = account.label();
  call.callerId = sender;
  call.callerName = name.isEmpty() ? sender : name;
  call.callId = callId;
  call.isVideo = isVideo(data);
  call.isGroup = group;
  call.roomId = group ? stringOf(data, {"roomId", "room_id", "RoomId"}) : QString();
  // There is room for one pending call: a newer one replaces it.
  m_pending.setValue(call);
}

void MultiAccountCallListener::clearIfMatches(const QString& callId) {
  if (m_pending.value() && m_pending.value()->callId == callId) m_pending.setValue(std::nullopt);
}

// Drops the oldest ids beyond the limit, so the list stays bounded; an id pushed out would be
// announced again.
void MultiAccountCallListener::rememberCallId(const QString& callId) {
  if (callId.isEmpty()) return;
  m_recent.append(callId);
  while (m_recent.size() > recentCallIdLimit) m_recent.removeFirst();
}

// ---- answering and declining

QCoro::Task<> MultiAccountCallListener::answer() {
  const std::optional<PendingCrossAccountCall> call = m_pending.value();
  if (!call) co_return;
  // Cleared before any wait, so a second answer() finds nothing and cannot switch twice.
  m_pending.setValue(std::nullopt);
  const QPointer<MultiAccountCallListener> self(this);
  // Noted before the switch begins, because the new session may receive the offer before
  // switchToSaved() returns. The deadline uses the monotonic clock, which changes to the system
  // time do not move.
  m_answered = call;
  m_answeredUntilMs = Clock::instance().monotonicMs() + answerWaitsFor.count();
  AppNavigator* captured = AppNavigator::key();
  try {
    const ActiveAccountChange::SwitchOutcome outcome = co_await ActiveAccountChange::switchToSaved(call->accountUserId);
    if (!self) co_return;
    // Without entering the account no offer will be claimed there, so the note is withdrawn.
    if (outcome != ActiveAccountChange::SwitchOutcome::entered) {
      m_answered.reset();
      m_answeredUntilMs.reset();
    }
    // Navigates only if the navigator from before the switch is still the current one. The old
    // pointer is merely compared, never followed, when it differs.
    AppNavigator* nav = captured == AppNavigator::key() ? captured : nullptr;
    if (nav && outcome == ActiveAccountChange::SwitchOutcome::entered)
      nav->pushNamedAndRemoveAll(QStringLiteral("/dashboard"));
    else if (nav && outcome == ActiveAccountChange::SwitchOutcome::signInAgain)
      nav->pushNamedAndRemoveAll(QStringLiteral("/login"));
  } catch (...) {
    // The switch failed on its way; the caller is told below and may call again.
    if (self) {
      m_answered.reset();
      m_answeredUntilMs.reset();
    }
  }
}

QCoro::Task<> MultiAccountCallListener::decline() {
  const std::optional<PendingCrossAccountCall> call = m_pending.value();
  if (!call) co_return;
  // The call disappears from view even if no decline can be sent, as when its connection has
  // closed meanwhile.
  m_pending.setValue(std::nullopt);
  const auto it = m_hubs.find(call->accountUserId);
  if (it == m_hubs.end()) co_return;
  QPointer<HubConnection> hub = it->second.get();
  try {
    if (call->isGroup) {
      // A group decline is addressed by room, so without a room id nothing is sent.
      if (call->roomId.isEmpty()) co_return;
      const QJsonArray args{call->roomId, call->callerId};
      co_await hub->send(QStringLiteral("DeclineGroupInvite"), args);
    } else {
      const QJsonArray args{call->callerId, QJsonObject{{"reason", "declined"}}};
      co_await hub->send(QStringLiteral("SendDecline"), args);
    }
  } catch (...) {
    // The caller's own timeout ends the call there.
  }
}

// Hands the answered direct call to the session that receives its offer, once. An answered group
// call is left for takeAnsweredInvite(), and an offer from another caller leaves the note in
// place.
std::optional<PendingCrossAccountCall> MultiAccountCallListener::takeAnsweredOffer(const QString& callerId,
                                                                                   const QString& callId) {
  if (!m_answered || m_answered->isGroup) return std::nullopt;
  if (Clock::instance().monotonicMs() > m_answeredUntilMs.value_or(0)) {
    m_answered.reset();
    return std::nullopt;
  }
  if (m_answered->callerId != callerId) return std::nullopt;
  // An id the listener made up from the sender and the time matches any offer of that caller.
  const bool madeUp = m_answered->callId.startsWith(QLatin1String("offer:"));
  // A real id must match unless the offer has none. After answering "c7", an offer with "c7" or an
  // empty id is taken and "c8" is not, whereas an answered "offer:u1:2" accepts any id from "u1".
  if (!madeUp && !callId.isEmpty() && callId != m_answered->callId) return std::nullopt;
  std::optional<PendingCrossAccountCall> taken = m_answered;
  m_answered.reset();
  m_answeredUntilMs.reset();
  return taken;
}

// The counterpart for group calls, matched by room id alone. An invite for another room leaves the
// note in place until its deadline.
std::optional<PendingCrossAccountCall> MultiAccountCallListener::takeAnsweredInvite(const QString& roomId) {
  if (!m_answered || !m_answered->isGroup || roomId.isEmpty()) return std::nullopt;
  if (Clock::instance().monotonicMs() > m_answeredUntilMs.value_or(0)) {
    m_answered.reset();
    return std::nullopt;
  }
  if (m_answered->roomId != roomId) return std::nullopt;
  std::optional<PendingCrossAccountCall> taken = m_answered;
  m_answered.reset();
  m_answeredUntilMs.reset();
  return taken;
}
