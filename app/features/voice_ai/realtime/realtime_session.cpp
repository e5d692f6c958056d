/*
 * Connects a voice session to the provider and carries its events. Starting checks the host, mints
 * a secret through the app's API, opens the microphone and the channel, and trades an SDP offer
 * for an answer. Once the channel is open the session is configured, and text turns given earlier
 * are held until then. Closing may happen during any wait, so code that resumes first checks that
 * the session still exists and is open. Problems the session recognises end in one failure path,
 * and after closing neither state changes nor failures are emitted.
 */
#include "features/voice_ai/realtime/realtime_session.h"

#include "features/voice_ai/realtime/realtime_json.h"
#include "features/voice_ai/voice_errors.h"

#include "core/config/app_config.h"
#include "core/design_system/halvix_texts.h"
#include "core/observability/app_errors.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/api/pinned_http_client.h"
#include "core/shared/utils/json_read.h"
#include "l10n/keys/realtime.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QVariantMap>

#include <exception>
#include <utility>

namespace {

// The words of a failure, in the user's language.
const AppLocalizations& texts() { return HalvixTexts::current(); }

QJsonObject turnDetection() {
  return QJsonObject{{"type", "semantic_vad"},
                     {"eagerness", "medium"},
                     {"create_response", true},
                     {"interrupt_response", true}};
}

QJsonObject noiseReduction() { return QJsonObject{{"type", "near_field"}}; }

QJsonObject transcription() { return QJsonObject{{"model", "gpt-4o-mini-transcribe"}}; }

// Accepts the name localhost or a literal address such as 127.0.0.1. Other names are not resolved,
// so one that merely points at this machine does not count.
bool isLoopbackHost(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

}  // namespace

QJsonObject RealtimeTool::toJson() const {
  return QJsonObject{{"type", "function"}, {"name", name}, {"description", description}, {"parameters", parameters}};
}

// Eight voices for every model, and two more when the name starts with "gpt-realtime" in any
// letter case. No model gives the eight.
QStringList RealtimeVoices::forModel(const std::optional<QString>& model) {
  QStringList voices{QStringLiteral("alloy"), QStringLiteral("echo"),   QStringLiteral("shimmer"),
                     QStringLiteral("ash"),   QStringLiteral("ballad"), QStringLiteral("coral"),
                     QStringLiteral("sage"),  QStringLiteral("verse")};
  if (model && model->toLower().startsWith(QLatin1String("gpt-realtime")))
    voices << QStringLiteral("marin") << QStringLiteral("cedar");
  return voices;
}

// Keeps the scheme, host and port of the setting and replaces its path, query and fragment. A bare
// host name without a scheme parses as a path, leaves the host empty and is refused, as is a URL
// carrying a user name or password. Plain http passes for a loopback host alone.
std::optional<QUrl> RealtimeSession::callsEndpoint(const QString& host) {
  QUrl url(host.trimmed());
  if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  const bool allowed = scheme == u"https" || (scheme == u"http" && isLoopbackHost(url.host()));
  if (!allowed) return std::nullopt;
  url.setPath(QStringLiteral("/v1/realtime/calls"));
  url.setQuery(QString());
  url.setFragment(QString());
  return url;
}

RealtimeSession::RealtimeSession(RealtimeSessionOptions options, QObject* parent)
    : QObject(parent),
      m_tools(std::move(options.tools)),
      m_onToolCall(std::move(options.onToolCall)),
      m_instructions(std::move(options.instructions)),
      m_peerFactory(std::move(options.peerFactory)),
      m_http(CertPinning::createPinnedClient()) {
  if (!m_peerFactory) m_peerFactory = RealtimePeers::webRtc;
}

RealtimeSession::~RealtimeSession() {
  // Nothing of the session is heard any more while it goes.
  blockSignals(true);
  close();
}

// Completes with true once the answer is set and with false otherwise; errors are told through the
// failure signal, not thrown to the caller. After each wait `self` is tested before `m_closed`,
// because reading a member of a destroyed session would be invalid.
QCoro::Task<bool> RealtimeSession::start(std::optional<QString> voice) {
  if (m_closed) co_return false;
  QPointer<RealtimeSession> self(this);
  // Checked before anything is asked: the secret goes to no other host.
  const std::optional<QUrl> endpoint = callsEndpoint(AppConfig::realtimeApiHost());
  if (!endpoint) {
    AppErrors::message(QStringLiteral("Realtime voice provider host refused: https is required"),
                       QStringLiteral("realtime.connect"));
    fail(texts().text(tx::realtimeStartFailed), false);
    co_return false;
  }
  std::exception_ptr error;
  try {
    setState(RealtimeState::minting);
    std::optional<QString> secret = co_await mintCredential(voice);
    if (!self || m_closed || !secret) co_return false;
    setState(RealtimeState::connecting);
    RealtimePeerConfig config;
    const QString stun = AppConfig::realtimeStunServer();
    if (!stun.isEmpty()) config.iceServers = QJsonArray{QJsonObject{{"urls", stun}}};
    m_peer = m_peerFactory(config);
    // Connected before the microphone and the channel open, so that no signal raised by those
    // steps is missed.
    watchPeer();
    m_peer->openMicrophone();
    m_peer->openChannel(QString::fromLatin1(channelLabel));
    const QString offer = co_await m_peer->createOffer();
    if (!self || m_closed) co_return false;
    const std::optional<QString> answer = co_await exchangeSdp(*endpoint, offer, *secret);
    if (!self || m_closed) co_return false;
    // The secret was for that exchange alone.
    secret.reset();
    if (!answer) co_return false;
    co_await m_peer->setAnswer(*answer);
    if (!self || m_closed) co_return false;
    setState(RealtimeState::listening);
    co_return true;
  } catch (...) {
    error = std::current_exception();
  }
  // Closing aborts the work in flight, which can surface here as an exception. An ended session
  // must not report that as a failed start.
  if (!self || m_closed) co_return false;
  AppErrors::report(VoiceErrors::textOf(error), QStringLiteral("realtime.connect"));
  fail(texts().text(tx::realtimeStartFailed));
  co_return false;
}

// An empty result means the caller must simply stop: either the failure has already been told or
// the session ended. Errors other than an API refusal are rethrown and handled by the caller's
// catch block.
QCoro::Task<std::optional<QString>> RealtimeSession::mintCredential(std::optional<QString> voice) {
  QPointer<RealtimeSession> self(this);
  QJsonObject body;
  if (voice && !voice->isEmpty()) body.insert(QStringLiteral("voice"), *voice);
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.body = ApiBody(body);
  options.allowRetry = false;
  std::optional<ApiException> refused;
  std::exception_ptr other;
  QString secret;
  try {
    const QString path = QString::fromLatin1(credentialPath);
    const ApiResponse answer = co_await ApiClient::request(path, std::move(options));
    const QJsonObject data = answer.data.value_or(QJsonObject());
    secret = JsonRead::optString(data.value(QStringLiteral("clientSecret"))).value_or(QString());
    // The answer may spell the field either way; the second spelling is read when the first is
    // absent or empty.
    if (secret.isEmpty()) secret = JsonRead::optString(data.value(QStringLiteral("client_secret"))).value_or(QString());
  } catch (const ApiException& e) {
    refused = e;
  } catch (...) {
    other = std::current_exception();
  }
  // The exceptions were only stored above so that this check comes first: a session closed during
  // the request neither logs nor fails.
  if (!self || m_closed) co_return std::nullopt;
  if (other) std::rethrow_exception(other);
  // The status picks the message. 402 means no credit and shows the server's own words if it sent
  // any, 409 means the feature is not set up, and both rule out a retry. Everything else,
  // including a refusal without a status (taken as 0), is a general start failure.
  if (refused) {
    const int status = refused->status().value_or(0);
    AppErrors::message(QStringLiteral("Realtime voice mint failed: %1 %2").arg(status).arg(refused->message()),
                       QStringLiteral("realtime.mint"), QStringLiteral("error"),
                       QVariantMap{{QStringLiteral("status"), status}});
    if (status == 402) {
      // The client's stand-in for a server that gave no message is no message.
      const bool said = !refused->message().isEmpty() && refused->message() != QLatin1String("Request failed");
      const QString message = !said ? texts().text(tx::realtimeOutOfCredit) : refused->message();
      fail(message, false, true);
    } else if (status == 409) {
      fail(texts().text(tx::realtimeNotSetUp), false);
    } else {
      fail(texts().text(tx::realtimeStartFailed));
    }
    co_return std::nullopt;
  }
  if (secret.isEmpty()) {
    fail(texts().text(tx::realtimeNotAvailable), false);
    co_return std::nullopt;
  }
  co_return secret;
}

// Posts the offer as plain SDP text and returns the answer's body for any 2xx status. Every other
// result has already been reported and told as a failure when this returns empty, except when the
// session ended meanwhile.
QCoro::Task<std::optional<QString>> RealtimeSession::exchangeSdp(QUrl endpoint, QString offer, QString secret) {
  QPointer<RealtimeSession> self(this);
  HttpOutgoing outgoing;
  outgoing.url = endpoint;
  outgoing.method = "POST";
  outgoing.headers = {{"Authorization", "Bearer " + secret.toUtf8()}, {"Content-Type", "application/sdp"}};
  outgoing.body = offer.toUtf8();
  // Plain http gets this far for a loopback host alone, as the endpoint check admits no other.
  outgoing.allowPlainHttp = endpoint.scheme() == u"http";
  outgoing.withoutCookies = true;
  // Kept in a member so that closing the session can abort the exchange while it is awaited;
  // dropped as soon as the answer or an error is in.
  m_sdpAbort = std::make_shared<HttpAbortHandle>();
  outgoing.abortHandle = m_sdpAbort;
  secret.clear();
  std::optional<HttpAnswer> answer;
  std::exception_ptr error;
  try {
    answer = co_await m_http->send(std::move(outgoing));
  } catch (...) {
    error = std::current_exception();
  }
  if (!self || m_closed) co_return std::nullopt;
  m_sdpAbort.reset();
  if (error) {
    AppErrors::report(VoiceErrors::textOf(error), QStringLiteral("realtime.sdp"));
    fail(texts().text(tx::realtimeNoConnection));
    co_return std::nullopt;
  }
  if (answer->status >= 200 && answer->status < 300) {
    const QString sdp = QString::fromUtf8(answer->body);
    co_return sdp;
  }
  // The log entry is a warning for 429, which is a used-up quota, and an error for any other
  // status.
  const int status = answer->status;
  AppErrors::message(QStringLiteral("Realtime SDP exchange failed: %1").arg(status), QStringLiteral("realtime.sdp"),
                     status == 429 ? QStringLiteral("warning") : QStringLiteral("error"),
                     QVariantMap{{QStringLiteral("status"), status}});
  if (status == 429) {
    fail(texts().text(tx::realtimeOverQuota));
  } else if (status == 401 || status == 403) {
    fail(texts().text(tx::realtimeNotAuthorised));
  } else {
    fail(texts().text(tx::realtimeUnreachable));
  }
  co_return std::nullopt;
}

void RealtimeSession::watchPeer() {
  RealtimePeer* peer = m_peer.get();
  connect(peer, &RealtimePeer::connectionStateChanged, this, &RealtimeSession::onConnectionState);
  connect(peer, &RealtimePeer::remoteStream, this, [this](const QString& streamId) {
    // The first stream stays the remembered one; a later one still moves the state to speaking.
    if (!m_remoteStream) m_remoteStream = streamId;
    setState(RealtimeState::speaking);
  });
  connect(peer, &RealtimePeer::channelOpened, this, &RealtimeSession::onChannelOpened);
  connect(peer, &RealtimePeer::channelMessage, this, &RealtimeSession::onEvent);
}

// A disconnected connection is treated as recoverable: the state shows reconnecting, and a later
// "connected" leads back to listening. "failed" is told as a failure. "new" and "connecting"
// change nothing.
void RealtimeSession::onConnectionState(const QString& state) {
  if (state == QLatin1String("closed")) {
    setState(RealtimeState::closed);
  } else if (state == QLatin1String("failed")) {
    fail(texts().text(tx::realtimeDropped));
  } else if (state == QLatin1String("disconnected")) {
    setState(RealtimeState::reconnecting);
  } else if (state == QLatin1String("connected")) {
    setState(RealtimeState::listening);
  }
}

void RealtimeSession::onChannelOpened() {
  if (m_closed) return;
  flushOutbox();
  // The delay gives the provider's own session event a chance to show which settings shape it
  // uses. If none arrives in time, the timer configures the session without that knowledge.
  m_configureTimer = Clock::instance().startTimer(configureDelay, false, this, [this] { configureSession(); });
}

// Runs once, for whichever comes first, the timer or the provider's session event. The flag is set
// before anything is sent, and from then on text turns go out directly instead of being held.
void RealtimeSession::configureSession() {
  if (m_closed || m_configured) return;
  m_configureTimer.cancel();
  m_configured = true;
  QJsonArray tools;
  for (const RealtimeTool& tool : std::as_const(m_tools)) tools.append(tool.toJson());
  const QString instructions = m_instructions.value_or(QString()).trimmed();
  // Adds what both shapes share. Blank instructions and an empty tool list are left out of the
  // event rather than sent empty.
  const auto withCommon = [&](QJsonObject session) {
    if (!instructions.isEmpty()) session.insert(QStringLiteral("instructions"), instructions);
    if (!tools.isEmpty()) {
      session.insert(QStringLiteral("tools"), tools);
      session.insert(QStringLiteral("tool_choice"), QStringLiteral("auto"));
    }
    return QJsonObject{{"type", "session.update"}, {"session", session}};
  };
  const QJsonObject legacy = withCommon(QJsonObject{{"turn_detection", turnDetection()},
                                                    {"input_audio_noise_reduction", noiseReduction()},
                                                    {"input_audio_transcription", transcription()}});
  const QJsonObject current = withCommon(QJsonObject{
      {"type", "realtime"},
      {"audio", QJsonObject{{"input", QJsonObject{{"turn_detection", turnDetection()},
                                                  {"noise_reduction", noiseReduction()},
                                                  {"transcription", transcription()}}}}}});
  // A known shape gets its own event alone. While the shape is unknown both go out, the legacy one
  // first.
  if (m_shape != Shape::current) send(legacy);
  if (m_shape != Shape::legacy) send(current);
  // Held turns follow the settings, in the order they were given, so that the instructions and
  // tools are sent before the first turn.
  for (const QString& text : std::exchange(m_heldTurns, {})) sendTurnNow(text);
}

void RealtimeSession::adoptSessionShape(const QJsonValue& session) {
  if (session.isObject()) {
    const QJsonObject object = session.toObject();
    const QJsonValue type = object.value(QStringLiteral("type"));
    const QJsonValue audio = object.value(QStringLiteral("audio"));
    const bool current = (!type.isUndefined() && !type.isNull()) ||
                         (audio.isObject() && audio.toObject().value(QStringLiteral("input")).isObject());
    m_shape = current ? Shape::current : Shape::legacy;
  }
  configureSession();
}

void RealtimeSession::send(const QJsonObject& event) {
  if (m_closed) return;
  // A new event also queues behind waiting ones when the channel is open, since sending it
  // directly would let it overtake them. With the channel not open yet, the queue waits for the
  // opened signal.
  if (!m_peer || !m_peer->channelOpen() || !m_outbox.isEmpty()) {
    m_outbox.append(event);
    if (m_peer && m_peer->channelOpen()) flushOutbox();
    return;
  }
  // A refused send is dropped: the channel is open, so it would not go later either.
  (void)m_peer->send(RealtimeJson::compact(event));
}

void RealtimeSession::flushOutbox() {
  if (!m_peer || !m_peer->channelOpen()) return;
  // The queue is emptied before the loop, so an event queued during a send cannot disturb the
  // iteration.
  for (const QJsonObject& event : std::exchange(m_outbox, {}))
    (void)m_peer->send(RealtimeJson::compact(event));
}

// Blank text is ignored. Before the configuration the trimmed text is held as a turn, not put in
// the outbox, because the outbox is flushed as soon as the channel opens and would place it ahead
// of the settings.
void RealtimeSession::sendText(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty() || m_closed) return;
  if (!m_configured) {
    m_heldTurns.append(trimmed);
    return;
  }
  sendTurnNow(trimmed);
}

void RealtimeSession::setMuted(bool muted) {
  m_muted = muted;
  if (m_peer) m_peer->setMicrophoneEnabled(!muted);
}

void RealtimeSession::setPaused(bool paused) {
  // Repeating the current value does nothing, so a second pause does not cancel a response again.
  if (paused == m_paused) return;
  m_paused = paused;
  if (paused) {
    cancelResponse();
    setMuted(true);
    setState(RealtimeState::paused);
  } else {
    setMuted(false);
    setState(RealtimeState::listening);
  }
}

// Final and safe to call twice. The flag is set first, so that calls coming back during the
// teardown return early and `ended` is emitted once. The steps of closing are tried separately,
// because one that throws must not leave the microphone or the connection open.
void RealtimeSession::close() {
  if (m_closed) return;
  m_closed = true;
  m_configureTimer.cancel();
  m_ackTimer.cancel();
  if (m_sdpAbort) m_sdpAbort->abort();
  if (m_peer) {
    // Cut off before the peer is closed, so that its own closing events do not come back as state
    // changes or channel messages.
    m_peer->disconnect(this);
    for (void (RealtimePeer::*phase)() : {&RealtimePeer::closeChannel, &RealtimePeer::stopMicrophone,
                                          &RealtimePeer::closeConnection}) {
      try {
        (m_peer.get()->*phase)();
      } catch (...) {
        // The next phase still runs.
      }
    }
  }
  // It may be telling of its own end right now: it goes once that is over.
  if (m_peer) m_peer.release()->deleteLater();
  m_remoteStream.reset();
  m_outbox.clear();
  m_heldTurns.clear();
  if (m_http) m_http->close();
  // Comes last, when peer, queues and HTTP client are already let go. Listeners learn of the end
  // from this signal, as the flag set above suppresses any further state change.
  emit ended();
}

void RealtimeSession::setState(RealtimeState state) {
  if (m_closed || state == m_state) return;
  m_state = state;
  emit stateChanged(state);
}

// The state changes first, so a listener to `failure` already finds the session in the failed
// state. The session is not closed here: the peer and the queues stay until `close` is called.
void RealtimeSession::fail(const QString& message, bool retryable, bool outOfCredit) {
  if (m_closed) return;
  setState(RealtimeState::failed);
  emit failure(RealtimeFailure{message, retryable, outOfCredit});
}

qint64 RealtimeSession::nowMs() const { return Clock::instance().monotonicMs(); }
