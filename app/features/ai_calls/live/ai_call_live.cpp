/*
 * Keeps a hub connection open for the signed-in user and turns its events into calls on the
 * screening controller. connect() runs one attempt at a time through runConnect(), which stores
 * the hub in m_hub only once it has started; a failed start or a final close leads to
 * scheduleRetry(). Incoming events go from bindEvents() through dispatch() to the controller. In
 * the other direction the controller calls takeOverCall() and hangUpCall(), which are requests
 * through AiCallsApi and do not use the hub. start() and stop() create and retire the client,
 * while the controller stays.
 */
#include "features/ai_calls/live/ai_call_live.h"

#include "core/observability/app_errors.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/signalr/api_hub_options.h"
#include "platform/network_links.h"

#include <algorithm>
#include <array>

namespace {

// The hub's own reconnection after a drop; when it gives up the client
// builds a new connection on its longer delays.
std::optional<Millis> aiHubReconnectDelay(int previousAttempts) {
  // The index is the number of attempts already made: 0, 1, 2 and 3 give 0, 2, 10 and 30 s. A
  // count of 4, or a negative one, gives no delay.
  static constexpr std::array<int, 4> delays = {0, 2000, 10000, 30000};
  if (previousAttempts < 0 || previousAttempts >= static_cast<int>(delays.size())) return std::nullopt;
  return Millis(delays[static_cast<size_t>(previousAttempts)]);
}

// Reads a field as text whatever scalar type it was sent as: the number 42 becomes "42" and true
// becomes "true". A missing or null field, an object or an array gives the fallback, but an empty
// string that was sent stays empty.
QString aiHubText(const QJsonObject& payload, const char* key, const QString& fallback = {}) {
  const QJsonValue v = payload.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return fallback;
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return fallback;
}

// Filled by start() and moved out by stop(), so it is null between sessions.
std::unique_ptr<AiCallLiveClient> liveClient;

}  // namespace

AiCallLiveClient::AiCallLiveClient(AiScreeningController* controller, QObject* parent)
    : QObject(parent), m_controller(controller) {
  QObject::connect(&NetworkLinkService::instance(), &NetworkLinkService::linksChanged, this,
                   [this](const QList<NetworkLink>&) { retryNow(); });
}

AiCallLiveClient::~AiCallLiveClient() {
  ++m_generation;
  m_disposed = true;
  m_retry.cancel();
  // A destructor cannot await, so the hub moves into a detached task that stops it.
  if (m_hub) fireAndForget(stopHubQuietly(std::move(m_hub)), QStringLiteral("ai_calls.live_end"));
}

QJsonObject AiCallLiveClient::payloadOf(const QJsonArray& arguments) {
  return hubPayloadObject(arguments).value_or(QJsonObject());
}

void AiCallLiveClient::dispatch(AiScreeningController& controller, const QString& event, const QJsonArray& arguments) {
  const QJsonObject payload = payloadOf(arguments);
  if (payload.isEmpty()) return;
  if (event == u"AiCallStarted") {
    // A missing direction is filled in as "outbound"; the controller then asks inbound() and drops
    // calls that do not pass.
    controller.onCallStarted(ScreenedCall{aiHubText(payload, "callId"),
                                          aiHubText(payload, "direction", QStringLiteral("outbound")),
                                          aiHubText(payload, "room")});
  } else if (event == u"AiCallTranscript") {
    const QString callId = aiHubText(payload, "callId");
    const QString text = aiHubText(payload, "text");
    if (callId.isEmpty() || text.isEmpty()) return;
    // Only "assistant", in any letter case, counts as the AI. Other values, and a missing speaker,
    // are shown as the callee.
    const TranscriptSpeaker speaker = aiHubText(payload, "speaker").toLower() == u"assistant" ? TranscriptSpeaker::ai
                                                                                             : TranscriptSpeaker::callee;
    controller.onTranscript(callId, speaker, text);
  } else if (event == u"AiCallEnded") {
    const QString callId = aiHubText(payload, "callId");
    if (!callId.isEmpty()) controller.onCallEnded(callId);
  }
}

void AiCallLiveClient::bindEvents(HubConnection& hub) {
  // These names must match the ones dispatch() compares with; a new event has to be added in both
  // places.
  for (const char* name : {"AiCallStarted", "AiCallTranscript", "AiCallEnded"}) {
    const QString event = QString::fromLatin1(name);
    hub.onArguments(event, &hub, [this, event](const QJsonArray& args) {
      if (m_controller) dispatch(*m_controller, event, args);
    });
  }
}

QCoro::Task<> AiCallLiveClient::connect() {
  if (m_disposed || m_hub) co_return;
  if (m_pending) {
    // A copy, because m_pending is reset before the waiters are released. They learn that the
    // attempt is over, not that it succeeded.
    const Completer<bool> running = *m_pending;
    (void)co_await running.future();
    co_return;
  }
  const QPointer<AiCallLiveClient> self(this);
  Completer<bool> done;
  m_pending = done;
  co_await runConnect(m_generation);
  // Reset before completing, so that a waiter which calls connect() again on waking starts a new
  // attempt instead of waiting on the finished one.
  if (self) m_pending.reset();
  done.complete(true);
}

QCoro::Task<> AiCallLiveClient::runConnect(quint64 generation) {
  const QPointer<AiCallLiveClient> self(this);
  AuthSession session;
  try {
    session = co_await AuthStorage::readLive();
  } catch (...) {
    // No retry is scheduled here or for a refused URL; the next start() or change of the network
    // links tries again.
    AppErrors::reportCaught(QStringLiteral("ai_calls.live_session"));
    co_return;
  }
  if (!self || generation != m_generation || m_hub) co_return;
  // No connection without a signed-in user; the next session start asks again.
  if (session.userId.value_or(QString()).isEmpty()) co_return;

  QString base;
  try {
    base = secureHubBaseUrl();
  } catch (const InsecureHubUrlError&) {
    AppErrors::reportCaught(QStringLiteral("ai_calls.live_url"));
    co_return;
  }
  HubConnectionOptions options = apiHubOptions(base, QLatin1String(hubPath), session);
  options.reconnectDelay = &aiHubReconnectDelay;
  auto hub = std::make_unique<HubConnection>(options);
  // Bound before start(), so that events arriving right after the connection is up find their
  // handlers.
  bindEvents(*hub);

  // The outcome is kept in a flag because C++ does not allow co_await inside a catch handler, and
  // the failed hub still has to be stopped.
  bool started = false;
  try {
    co_await hub->start();
    started = true;
  } catch (...) {
    // Retried on the client's delays below.
  }
  if (!self || generation != m_generation || m_hub) {
    // Disposed (or another connection won) while starting: this one goes at once.
    co_await stopHubQuietly(std::move(hub));
    co_return;
  }
  if (!started) {
    co_await stopHubQuietly(std::move(hub));
    if (self && generation == m_generation) scheduleRetry();
    co_return;
  }
  // Success ends the back-off: after waits of 2, 4 and 8 s the next one would be 16 s, and now it
  // is 2 s again.
  m_nextDelay = firstRetryDelay;
  m_retry.cancel();
  m_hub = std::move(hub);
  // Connected only after a successful start, so a failed start schedules its retry once, above.
  // The handler empties m_hub first, since connect() returns at once while a hub is held.
  QObject::connect(m_hub.get(), &HubConnection::closed, this, [this](const QString&) {
    // Closed for good (the hub's own reconnection gave up): a new one later.
    std::unique_ptr<HubConnection> gone = std::move(m_hub);
    if (gone) {
      gone->disconnect(this);
      fireAndForget(stopHubQuietly(std::move(gone)), QStringLiteral("ai_calls.live_closed"));
    }
    scheduleRetry();
  });
}

void AiCallLiveClient::scheduleRetry() {
  if (m_disposed) return;
  const Millis delay = m_nextDelay;
  // Doubles up to the cap: the waits are 2, 4, 8, 16 and 32 s, then 60 s instead of 64, and 60 s
  // from there on.
  m_nextDelay = std::min(maxRetryDelay, m_nextDelay * 2);
  m_retry = Clock::instance().startTimer(delay, false, this, [this] {
    m_retry = ClockTimer();
    fireAndForget(connect(), QStringLiteral("ai_calls.live_retry"));
  });
}

void AiCallLiveClient::retryNow() {
  // An attempt already running is left to finish. m_nextDelay is not reset, so if this early
  // attempt fails the back-off goes on from where it was.
  if (m_disposed || m_hub || m_pending) return;
  m_retry.cancel();
  fireAndForget(connect(), QStringLiteral("ai_calls.live_links"));
}

QCoro::Task<> AiCallLiveClient::dispose() {
  // Raised before the await, so a runConnect() still suspended finds another generation when it
  // resumes and stops its own hub.
  ++m_generation;
  m_disposed = true;
  m_retry.cancel();
  std::unique_ptr<HubConnection> hub = std::move(m_hub);
  if (!hub) co_return;
  hub->disconnect(this);
  co_await stopHubQuietly(std::move(hub));
}

AiScreeningController& AiCallLive::controller() {
  // Built on first use and never deleted, so the reference stays valid across sign-outs and until
  // the process ends.
  static AiScreeningController* shared =
      new AiScreeningController(&AiCallLive::takeOverCall, &AiCallLive::hangUpCall, takeOverTimeout, lineLimit);
  return *shared;
}

AiCallLiveClient* AiCallLive::client() { return liveClient.get(); }

QCoro::Task<> AiCallLive::start() {
  if (!liveClient) liveClient = std::make_unique<AiCallLiveClient>(&controller());
  AiCallLiveClient* client = liveClient.get();
  co_await client->connect();
}

QCoro::Task<> AiCallLive::stop() {
  controller().dismiss();
  // Moved out before the await, so a start() that comes meanwhile builds a new client instead of
  // reusing the disposed one.
  std::unique_ptr<AiCallLiveClient> client = std::move(liveClient);
  if (!client) co_return;
  co_await client->dispose();
  // Deleted from the event loop, after calls of the client that are still on the stack have
  // returned.
  client.release()->deleteLater();
}

TakeOverOutcome AiCallLive::outcomeOf(const AiCallResult& result) {
  return TakeOverOutcome{result.ok, result.ok && result.aiMuted};
}

HangUpOutcome AiCallLive::hangUpOutcomeOf(const AiCallResult& result) {
  // Only an ok result with this reason means that the call may still run. A result that is not ok
  // counts as ended.
  if (result.ok && result.reasonCode.value_or(QString()) == u"local_hangup") return HangUpOutcome::localFailure;
  return HangUpOutcome::ended;
}

QCoro::Task<TakeOverOutcome> AiCallLive::takeOverCall(ScreenedCall call) {
  if (call.room.isEmpty()) co_return TakeOverOutcome{};
  const AiCallResult result = co_await AiCallsApi::supervise(call.room);
  co_return outcomeOf(result);
}

QCoro::Task<HangUpOutcome> AiCallLive::hangUpCall(ScreenedCall call) {
  // The controller treats noRoom like ended, so the panel still moves to its last phase.
  if (call.room.isEmpty()) co_return HangUpOutcome::noRoom;
  const AiCallResult result = co_await AiCallsApi::hangup(call.room);
  co_return hangUpOutcomeOf(result);
}
