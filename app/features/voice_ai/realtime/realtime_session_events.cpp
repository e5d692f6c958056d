// The conversational half of the realtime session: the provider's events,
// one "response.create" at a time, cancelling, typed turns and tool calls.

#include "features/voice_ai/realtime/realtime_session.h"

#include "features/voice_ai/realtime/realtime_json.h"
#include "features/voice_ai/voice_errors.h"

#include "core/design_system/halvix_texts.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "l10n/keys/realtime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace {

// A missing key and a value that is not a string both read as empty, so callers need only test
// isEmpty().
QString textOf(const QJsonObject& object, const char* key) {
  const QJsonValue value = object.value(QLatin1String(key));
  return value.isString() ? value.toString() : QString();
}

// The second key is consulted only when the first is absent or empty. With neither present the
// result is empty, and callers then leave the call alone.
QString callIdOf(const QJsonObject& object, const char* first, const char* second) {
  const QString id = textOf(object, first);
  return id.isEmpty() ? textOf(object, second) : id;
}

}  // namespace

// Empty text, broken JSON and JSON whose top level is not an object are dropped here, so
// handleEvent always receives an object.
void RealtimeSession::onEvent(const QString& text) {
  if (text.isEmpty()) return;
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
  if (!document.isObject()) return;
  try {
    handleEvent(document.object());
  } catch (...) {
    // One malformed event changes nothing else.
  }
}

// Dispatches on the event's "type"; a type not named below changes nothing. The two spellings of
// the audio transcript events are handled alike.
void RealtimeSession::handleEvent(const QJsonObject& event) {
  if (m_closed) return;
  const QString type = textOf(event, "type");
  if (type == u"response.output_audio_transcript.delta" || type == u"response.audio_transcript.delta") {
    const QString delta = textOf(event, "delta");
    if (delta.isEmpty()) return;
    m_assistantBuffer += delta;
    // The echo guard gets the whole reply so far, while the transcript line carries only the new
    // piece: after "Good " and "morning" the guard has "Good morning" and the second line holds
    // "morning".
    m_echoGuard.assistantSaid(m_assistantBuffer);
    emitTranscript(RealtimeTranscript{delta, false, false});
  } else if (type == u"response.output_audio_transcript.done" || type == u"response.audio_transcript.done") {
    const QString said = textOf(event, "transcript");
    if (!said.isEmpty()) emitTranscript(RealtimeTranscript{said, false, true});
    // The guard hears the final wording when the event has one. Clearing the buffer afterwards
    // means the later response.done passes this text on no second time.
    m_echoGuard.assistantStoppedSpeaking(nowMs(), said.isEmpty() ? std::nullopt : std::optional<QString>(said));
    m_assistantBuffer.clear();
    setState(RealtimeState::listening);
  } else if (type == u"conversation.item.input_audio_transcription.completed") {
    const QString heard = textOf(event, "transcript");
    if (heard.isEmpty()) return;
    // This test has to come before emitTranscript, or the assistant's own voice picked up by the
    // microphone would appear as a user line. The reply it may have set off is cancelled too.
    if (m_echoGuard.isEcho(heard, nowMs())) {
      cancelResponse();
      return;
    }
    emitTranscript(RealtimeTranscript{heard, true, true});
  } else if (type == u"response.function_call_arguments.delta") {
    const QString id = callIdOf(event, "call_id", "item_id");
    if (id.isEmpty()) return;
    // Arguments arrive in fragments and are joined per call id: "{\"a\"" followed by ":1}" becomes
    // "{\"a\":1}". The entry is created by the first fragment if no name came before it.
    m_pendingTools[id].arguments += textOf(event, "delta");
  } else if (type == u"response.function_call_arguments.done") {
    const QString id = callIdOf(event, "call_id", "item_id");
    // Taking the entry removes it, so fragments of a finished call do not pile up. The event's own
    // name and arguments win over the collected ones. If no name is known nothing starts here, and
    // the id stays free for response.output_item.done to run.
    const PendingToolCall pending = m_pendingTools.take(id);
    const QString name = textOf(event, "name").isEmpty() ? pending.name : textOf(event, "name");
    const QString arguments = textOf(event, "arguments").isEmpty() ? pending.arguments : textOf(event, "arguments");
    if (!id.isEmpty() && !name.isEmpty()) startTool(id, name, arguments);
  } else if (type == u"response.output_item.added" || type == u"response.output_item.done") {
    const QJsonValue itemValue = event.value(QStringLiteral("item"));
    if (!itemValue.isObject()) return;
    const QJsonObject item = itemValue.toObject();
    if (textOf(item, "type") != u"function_call") return;
    const QString id = callIdOf(item, "call_id", "id");
    const QString name = textOf(item, "name");
    if (id.isEmpty() || name.isEmpty()) return;
    // The name is kept from the "added" event because the argument events may come without one.
    m_pendingTools[id].name = name;
    if (type == u"response.output_item.done") {
      const PendingToolCall pending = m_pendingTools.take(id);
      const QString arguments = textOf(item, "arguments").isEmpty() ? pending.arguments : textOf(item, "arguments");
      startTool(id, name, arguments);
    }
  } else if (type == u"input_audio_buffer.speech_started") {
    setState(RealtimeState::listening);
  } else if (type == u"session.created") {
    adoptSessionShape(event.value(QStringLiteral("session")));
  } else if (type == u"response.created") {
    // The provider has acknowledged the request, so it moves from requested to active and its
    // timeout no longer applies.
    m_responseActive = true;
    m_responseRequested = false;
    clearResponseAckTimer();
    // A cancel that came before the response existed had nothing to act on and was kept until now.
    // The state does not turn to speaking, since this reply is not meant to be heard.
    if (m_cancelPending) {
      m_cancelPending = false;
      m_cancelSent = true;
      send(QJsonObject{{"type", "response.cancel"}});
    } else {
      m_assistantBuffer.clear();
      m_echoGuard.assistantStartedSpeaking();
      setState(RealtimeState::speaking);
    }
  } else if (type == u"response.done") {
    // These flags must be cleared before requestResponse below, which would otherwise take the
    // finished response for a running one and only mark another as wanted.
    m_responseActive = m_responseRequested = m_cancelSent = m_cancelPending = false;
    clearResponseAckTimer();
    const QJsonValue response = event.value(QStringLiteral("response"));
    if (response.isObject()) m_usage.add(response.toObject().value(QStringLiteral("usage")));
    m_echoGuard.assistantStoppedSpeaking(
        nowMs(), m_assistantBuffer.isEmpty() ? std::nullopt : std::optional<QString>(m_assistantBuffer));
    setState(RealtimeState::listening);
    // While a tool is still running the request is left to runTool, whose last finishing call
    // makes it, so the reply can use all the outputs.
    if (m_responseWanted && m_toolsRunning == 0) requestResponse();
  } else if (type == u"error") {
    onProviderError(event);
  }
}

// Corrects the response flags from the provider's wording first, then decides whether the error
// ends the session. Both of the wordings matched below still go through the fatal check and the
// logging.
void RealtimeSession::onProviderError(const QJsonObject& event) {
  const QJsonValue errorValue = event.value(QStringLiteral("error"));
  const QJsonObject error = errorValue.isObject() ? errorValue.toObject() : QJsonObject();
  const QString message = textOf(error, "message");
  const QString lowered = message.toLower();
  // Code and type are searched as one text, so a match in either is enough: an empty code with
  // type "server_error" gives " server_error", which contains a fatal word.
  const QString code = (textOf(error, "code") + u' ' + textOf(error, "type")).toLower();
  // The provider is already replying although this side asked for a new response. The running one
  // is taken as active and the request is remembered, so response.done sends it again.
  if (lowered.contains(QLatin1String("active response in progress"))) {
    m_responseActive = true;
    m_responseRequested = false;
    clearResponseAckTimer();
    m_responseWanted = true;
  } else if (lowered.contains(QLatin1String("no active response"))) {
    m_responseActive = m_responseRequested = m_cancelSent = m_cancelPending = false;
    clearResponseAckTimer();
  }
  const QString shown = message.isEmpty() ? QStringLiteral("unknown") : message;
  static const char* const fatal[] = {"session_expired", "session_not_found", "invalid_api_key", "authentication",
                                      "insufficient_quota", "rate_limit", "server_error"};
  for (const char* word : fatal) {
    // Matching is by substring, so "rate_limit_exceeded" counts as "rate_limit".
    if (!code.contains(QLatin1String(word))) continue;
    AppErrors::message(QStringLiteral("Realtime session error: ") + shown, QStringLiteral("realtime.event"));
    // The provider's own words go to the log; the user reads what it means
    // in their language.
    const AppLocalizations& t = HalvixTexts::current();
    if (code.contains(QLatin1String("quota")) || code.contains(QLatin1String("rate_limit")))
      fail(t.text(tx::realtimeOverQuota));
    else if (code.contains(QLatin1String("api_key")) || code.contains(QLatin1String("authentication")))
      fail(t.text(tx::realtimeNotAuthorised));
    else
      fail(t.text(tx::realtimeEndedUnexpectedly));
    return;
  }
  // Anything else is only recorded; the conversation goes on without a failure signal.
  AppErrors::breadcrumb(QStringLiteral("realtime non-fatal error: ") + shown, QStringLiteral("realtime.event"),
                        QVariantMap{{QStringLiteral("code"), code.trimmed()}}, QStringLiteral("warning"));
  AppErrors::message(QStringLiteral("Realtime session error: ") + shown, QStringLiteral("realtime.event"));
}

// Keeps a single "response.create" outstanding. Three calls in a row send one event and set
// m_responseWanted; response.done then sends one more, not two, because the wish is a flag and not
// a counter.
void RealtimeSession::requestResponse() {
  if (m_closed) return;
  if (m_responseActive || m_responseRequested) {
    m_responseWanted = true;
    return;
  }
  m_responseWanted = false;
  m_responseRequested = true;
  // Unless response.created, response.done or one of the two recognised errors stops it within
  // 10000 ms, the timer gives the request up.
  m_ackTimer = Clock::instance().startTimer(responseAckTimeout, false, this, [this] { onResponseAckTimeout(); });
  send(QJsonObject{{"type", "response.create"}});
}

// Releases a request that got no answer. Without this m_responseRequested would stay set and later
// calls to requestResponse would only mark a wish.
void RealtimeSession::onResponseAckTimeout() {
  if (m_closed || !m_responseRequested) return;
  m_responseRequested = false;
  // The pending cancel belonged to the lost request; left set, it would cancel the next response
  // instead.
  m_cancelPending = false;
  AppErrors::breadcrumb(QStringLiteral("realtime response.create was never acknowledged — unblocking the turn"),
                        QStringLiteral("realtime.event"), {}, QStringLiteral("warning"));
  if (m_responseWanted && !m_responseActive && m_toolsRunning == 0) requestResponse();
}

void RealtimeSession::clearResponseAckTimer() { m_ackTimer.cancel(); }

// An active response is cancelled at once, and only once. A requested one is marked, for
// response.created to cancel. With neither, only the queued wish is dropped.
void RealtimeSession::cancelResponse() {
  // Without this, response.done would go on to start the reply that was waiting behind the
  // cancelled one.
  m_responseWanted = false;
  if (m_responseActive && !m_cancelSent) {
    m_cancelSent = true;
    send(QJsonObject{{"type", "response.cancel"}});
  } else if (!m_responseActive && m_responseRequested) {
    m_cancelPending = true;
  }
}

// The item goes out before the request so that the reply takes it into account. During a running
// reply the item is still sent and only the request waits.
void RealtimeSession::sendTurnNow(const QString& text) {
  send(QJsonObject{
      {"type", "conversation.item.create"},
      {"item", QJsonObject{{"type", "message"},
                           {"role", "user"},
                           {"content", QJsonArray{QJsonObject{{"type", "input_text"}, {"text", text}}}}}}});
  requestResponse();
}

void RealtimeSession::startTool(const QString& callId, const QString& name, const QString& arguments) {
  // Whichever of its events arrives first runs it.
  if (m_callIdsRun.contains(callId)) return;
  // The id is recorded before the tool starts, so the call's second finishing event finds it even
  // while the tool is still running.
  m_callIdsRun.insert(callId);
  fireAndForget(runTool(callId, name, arguments), QStringLiteral("realtime.tool.") + name);
}

// The parameters are taken by value because the coroutine outlives the caller's strings once it
// suspends.
QCoro::Task<> RealtimeSession::runTool(QString callId, QString name, QString arguments) {
  QPointer<RealtimeSession> self(this);
  ++m_toolsRunning;
  QString output;
  std::exception_ptr failure;
  if (!m_onToolCall) {
    output = QStringLiteral("{\"ok\":false,\"error\":\"tool_unavailable\"}");
  } else {
    try {
      // Blank arguments, and valid JSON that is not an object, give the tool an empty map. Broken
      // JSON throws, and the model gets a failed output.
      QJsonObject argumentMap;
      if (!arguments.trimmed().isEmpty()) {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(arguments.toUtf8(), &parseError);
        if (parseError.error != QJsonParseError::NoError)
          throw std::runtime_error(("FormatException: " + parseError.errorString()).toStdString());
        if (document.isObject()) argumentMap = document.object();
      }
      // The local copy keeps the callable and its captures alive during the wait, even if the
      // session is destroyed meanwhile.
      const RealtimeToolCallback callback = m_onToolCall;
      output = co_await callback(name, argumentMap);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // The session may have been destroyed during the wait, so this check comes before any member is
  // touched again.
  if (!self) co_return;
  if (failure) {
    const QString text = VoiceErrors::textOf(failure);
    AppErrors::report(text, QStringLiteral("realtime.tool.") + name);
    output = RealtimeJson::failed(text);
  }
  m_toolsRunning = std::max(0, m_toolsRunning - 1);
  if (m_closed) co_return;
  // The output is sent after a failure as well, so the model learns how its call ended.
  send(QJsonObject{{"type", "conversation.item.create"},
                   {"item", QJsonObject{{"type", "function_call_output"}, {"call_id", callId}, {"output", output}}}});
  // With two calls running, the first to finish sends only its output (count 2 to 1) and the
  // second also asks for the reply (1 to 0). If a response is still active, requestResponse defers
  // it to response.done.
  if (m_toolsRunning == 0) requestResponse();
}

void RealtimeSession::emitTranscript(const RealtimeTranscript& line) {
  if (m_closed) return;
  emit transcript(line);
}
