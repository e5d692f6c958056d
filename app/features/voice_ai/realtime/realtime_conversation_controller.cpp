/*
 * Runs one spoken conversation over a session that can be replaced on the way. start() builds and
 * connects a session, whose signals then update the shown state, the lines and the failure; end()
 * or closeEarly() closes it, reports the usage and emits finished. After an await, m_generation
 * lets only the latest start() go on, and m_ended turns late work away. m_usageTaken and
 * m_finished keep the usage and the outcome from going out twice.
 */
#include "features/voice_ai/realtime/realtime_conversation_controller.h"

#include "features/voice_ai/realtime/pending_voice_usage_store.h"
#include "features/voice_ai/realtime/realtime_json.h"
#include "features/voice_ai/realtime/realtime_transcript_filing.h"
#include "features/voice_ai/voice_errors.h"

#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "features/calls/services/call_audio_router.h"
#include "core/voice_assist/client_action_bridge.h"
#include "l10n/keys/rtc.h"

#include <QPointer>
#include <QRandomGenerator>

#include <chrono>
#include <exception>
#include <utility>

namespace {

// Microseconds since the epoch and a number of its own: the same for every
// reconnection of one screen, never shared by two.
QString newConversationId() {
  const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  return QStringLiteral("%1-%2").arg(now).arg(QRandomGenerator::global()->bounded(1u << 30));
}

}  // namespace

RealtimeConversationController::RealtimeConversationController(RealtimeConversationRequest request, Ports ports,
                                                               QObject* parent)
    : QObject(parent), m_request(std::move(request)), m_ports(std::move(ports)), m_conversationId(newConversationId()) {
  // Ports left empty get the real implementations. This must come before the placeholder session
  // below, which is made through the same port.
  if (!m_ports.makeSession)
    m_ports.makeSession = [](RealtimeSessionOptions options) { return std::make_unique<RealtimeSession>(std::move(options)); };
  if (!m_ports.loadBridge) m_ports.loadBridge = [] { return RealtimeToolBridge::load(); };
  // An idle placeholder until the first start.
  m_session = m_ports.makeSession(RealtimeSessionOptions{});
}

RealtimeConversationController::~RealtimeConversationController() {
  m_callClock.cancel();
  m_endTimer.cancel();
  if (m_session) {
    // Disconnecting before closing keeps signals raised by the close from reaching this object
    // while it is being destroyed.
    m_session->disconnect(this);
    m_session->close();
  }
  // Gives nothing if end() or closeEarly() already took the usage. The report works on its own
  // copies and reads no members, so it can finish after this object is gone.
  if (const std::optional<RealtimeUsage> usage = takeUsage())
    fireAndForget(reportUsage(*usage, m_conversationId), QStringLiteral("realtime.usage"));
}

RealtimeUsage RealtimeConversationController::totalUsage() const {
  // Sessions replaced earlier are already summed in m_replacedUsage; the current one is added on
  // top without being stored, so repeated calls do not count it twice.
  RealtimeUsage total = m_replacedUsage;
  if (m_session) total.absorb(m_session->usage());
  return total;
}

std::optional<RealtimeUsage> RealtimeConversationController::takeUsage() {
  if (m_usageTaken) return std::nullopt;
  // Set before the empty check, so the first call uses up the one chance even when there is
  // nothing to report.
  m_usageTaken = true;
  const RealtimeUsage total = totalUsage();
  if (total.isEmpty()) return std::nullopt;
  return total;
}

QCoro::Task<> RealtimeConversationController::reportUsage(RealtimeUsage usage, QString conversationId) {
  if (usage.isEmpty()) co_return;
  // Older reports go first. One that fails again stays queued and does not hold back the new
  // report.
  co_await PendingVoiceUsageStore::flush();
  OrderedJson report = OrderedJson::object();
  report["sessionId"] = OrderedJsonIo::fromQString(conversationId);
  const OrderedJson counters = usage.toJson();
  for (const auto& [key, value] : counters.items()) report[key] = value;
  (void)co_await PendingVoiceUsageStore::reportOrQueue(report);
}

void RealtimeConversationController::replaceSession(std::unique_ptr<RealtimeSession> next) {
  if (m_session) {
    // The old session's usage has to be read before it is let go, or it would be lacking from the
    // total.
    m_replacedUsage.absorb(m_session->usage());
    m_session->disconnect(this);
    m_session->close();
    // It may be the sender of what runs now.
    m_session.release()->deleteLater();
  }
  m_session = std::move(next);
}

QCoro::Task<> RealtimeConversationController::start() {
  if (m_ended) co_return;
  QPointer<RealtimeConversationController> self(this);
  // A second start() can overtake one that is still waiting. The first holds 1, the second raises
  // m_generation to 2, and when the first wakes it sees the difference and stops.
  const int generation = ++m_generation;
  m_failure.reset();
  m_shown = RealtimeState::minting;
  emit changed();

  const RealtimeToolBridge bridge = co_await m_ports.loadBridge();
  // self is tested first, because no member may be read once the controller has been deleted
  // during the wait.
  if (!self || m_ended || generation != m_generation) co_return;

  RealtimeSessionOptions options;
  options.tools = bridge.tools();
  QString instructions = bridge.instructions();
  const QString framing = m_request.brief.sessionInstructions();
  // The framing of relayed words follows the bridge's own instructions after a blank line, or
  // stands alone when the bridge has none.
  if (!framing.isEmpty()) instructions = instructions.isEmpty() ? framing : instructions + QStringLiteral("\n\n") + framing;
  if (!instructions.isEmpty()) options.instructions = instructions;
  const RealtimeToolCallback run = bridge.runner(m_ports.approve);
  // Words relayed from someone else open the conversation: the app acts for
  // nobody until the user has spoken.
  options.onToolCall = [self, run](QString name, QJsonObject arguments) -> QCoro::Task<QString> {
    if (ClientActionBridge::isClientTool(name) && self) {
      bool userSpoke = false;
      // m_lines holds final lines only, so a user's half-heard sentence does not lift the lock.
      // Lines survive a reconnection, and so does the right they give. Tools that are not client
      // tools skip this check.
      for (const RealtimeTranscript& line : self->m_lines) userSpoke = userSpoke || line.fromUser;
      if (!self->m_request.brief.offersAppActions(userSpoke)) {
        const QString locked = RealtimeJson::failed(QStringLiteral("not_until_the_user_speaks"));
        co_return locked;
      }
    }
    const QString output = co_await run(name, arguments);
    co_return output;
  };
  replaceSession(m_ports.makeSession(std::move(options)));
  RealtimeSession* session = m_session.get();
  listen(session);

  const bool connected = co_await session->start(m_voice);
  // The session is compared as well, since work belonging to a replaced session must not touch the
  // current one.
  if (!self || m_ended || generation != m_generation || session != m_session.get()) co_return;
  // m_briefSent is still false here, so a later start() that connects can send the opening words.
  if (!connected) co_return;
  applyAudioRoute();
  emit changed();
  const QString brief = m_request.brief.text.trimmed();
  // The flag outlives the session: reconnecting with another voice does not send the opening words
  // a second time.
  if (!brief.isEmpty() && !m_briefSent) {
    m_briefSent = true;
    m_session->sendText(brief);
  }
}

void RealtimeConversationController::listen(RealtimeSession* session) {
  connect(session, &RealtimeSession::stateChanged, this, &RealtimeConversationController::onState);
  connect(session, &RealtimeSession::failure, this, &RealtimeConversationController::onFailure);
  connect(session, &RealtimeSession::transcript, this, &RealtimeConversationController::onTranscript);
}

void RealtimeConversationController::onState(RealtimeState state) {
  m_shown = state;
  // Only a call gets a clock, and it starts at the first listening or speaking state. Pausing or
  // reconnecting later does not reset it, because m_connectedAtMs is already set.
  if ((state == RealtimeState::listening || state == RealtimeState::speaking) && m_request.asCall && !m_connectedAtMs)
    markConnected();
  emit changed();
}

void RealtimeConversationController::markConnected() {
  // Monotonic time keeps the duration right when the system clock is changed. The repeating timer
  // measures nothing; it only has listeners refresh every second.
  m_connectedAtMs = Clock::instance().monotonicMs();
  m_callClock = Clock::instance().startTimer(Millis(1000), true, this, [this] { emit changed(); });
}

void RealtimeConversationController::onFailure(const RealtimeFailure& failure) {
  if (m_ended) return;
  // Running out of credit closes the page's conversation at once only while nothing has been said.
  // After two lines, for example, the same failure takes the next branch, and the conversation
  // stays open as failed with its lines kept.
  if (failure.outOfCredit && m_lines.isEmpty()) {
    RealtimeOutcome outcome;
    outcome.outOfCredit = true;
    closeEarly(outcome);
    return;
  }
  if (failure.retryable || !m_lines.isEmpty()) {
    m_failure = failure;
    m_shown = RealtimeState::failed;
    emit changed();
    return;
  }
  // Reached only with no lines and a failure that cannot be retried.
  closeEarly(RealtimeOutcome::unavailable());
}

void RealtimeConversationController::onTranscript(const RealtimeTranscript& line) {
  if (line.isFinal) {
    // Partial texts add up in m_live ("Hel" and "lo" give "Hello"); the final line takes their
    // place, so the text is not shown twice.
    m_live.clear();
    m_lines.append(line);
  } else {
    m_live += line.text;
  }
  emit transcriptGrew();
  emit changed();
  // The assistant's first final line starts a single 1.2 second timer; the flag keeps further
  // lines from starting another.
  if (line.isFinal && !line.fromUser && m_request.brief.endAfterFirstReply && !m_endScheduled) {
    m_endScheduled = true;
    m_endTimer = Clock::instance().startTimer(Millis(1200), false, this,
                                              [this] { fireAndForget(end(), QStringLiteral("realtime.end")); });
  }
}

void RealtimeConversationController::closeEarly(RealtimeOutcome outcome) {
  // No transcript is filed on this path: onFailure comes here only while m_lines is empty. The
  // usage report is not waited for, so the outcome goes out straight away.
  m_ended = true;
  m_callClock.cancel();
  m_endTimer.cancel();
  if (m_session) {
    m_session->disconnect(this);
    m_session->close();
  }
  if (const std::optional<RealtimeUsage> usage = takeUsage())
    fireAndForget(reportUsage(*usage, m_conversationId), QStringLiteral("realtime.usage"));
  finish(outcome);
}

QCoro::Task<> RealtimeConversationController::end() {
  if (m_ended) co_return;
  // Set before the first await, so a tap and the end timer cannot both run the closing steps.
  m_ended = true;
  QPointer<RealtimeConversationController> self(this);
  m_callClock.cancel();
  m_endTimer.cancel();
  if (m_session) {
    m_session->disconnect(this);
    m_session->close();
  }
  // Copies are taken before waiting, as the controller may be deleted meanwhile. Reporting and
  // filing then still run to their end, and only the outcome is dropped.
  const QString id = m_conversationId;
  const std::optional<QString> room = m_request.chatRoomId;
  const QList<RealtimeTranscript> lines = m_lines;
  const std::optional<RealtimeUsage> usage = takeUsage();
  if (usage) co_await reportUsage(*usage, id);
  const FiledTranscript filed = co_await RealtimeTranscriptFiling::file(lines, room);
  if (!self) co_return;
  RealtimeOutcome outcome;
  outcome.lines = lines;
  outcome.roomId = filed.chatRoomId;
  outcome.filed = filed.filed;
  finish(outcome);
}

void RealtimeConversationController::finish(const RealtimeOutcome& outcome) {
  if (m_finished) return;
  m_finished = true;
  emit finished(outcome);
}

void RealtimeConversationController::applyAudioRoute() {
  try {
    CallAudioRouter::setRoute(m_speakerOn ? AudioRoute::speaker : AudioRoute::earpiece);
  } catch (...) {
    // A route that cannot be set is reported, and the conversation goes on.
    AppErrors::report(VoiceErrors::textOf(std::current_exception()), QStringLiteral("realtime.audioRoute"));
  }
}

void RealtimeConversationController::toggleMute() {
  if (!muteEnabled()) return;
  m_session->setMuted(!m_session->muted());
  emit changed();
}

void RealtimeConversationController::togglePause() {
  if (!pauseEnabled()) return;
  m_session->setPaused(!m_session->paused());
  emit changed();
}

void RealtimeConversationController::toggleSpeaker() {
  if (!speakerEnabled()) return;
  m_speakerOn = !m_speakerOn;
  applyAudioRoute();
  emit changed();
}

void RealtimeConversationController::chooseVoice(const QString& voice) {
  // Until a voice has been chosen m_voice is empty, so any first choice reconnects; choosing the
  // current voice again does nothing.
  if (m_ended || (m_voice && *m_voice == voice)) return;
  m_voice = voice;
  // The voice is handed over when a session starts, so a change needs a new one. The lines, the
  // usage so far and the conversation id carry over.
  fireAndForget(start(), QStringLiteral("realtime.connect"));
}

QString RealtimeConversationController::statusText(const AppLocalizations& t) const {
  switch (m_shown) {
    case RealtimeState::idle: return {};
    case RealtimeState::minting:
    case RealtimeState::connecting: return t.text(tx::rtcConnecting);
    // Muting has no state of its own: the session goes on listening, and only the text differs.
    case RealtimeState::listening: return m_session && m_session->muted() ? t.text(tx::rtcMuted) : t.text(tx::rtcListening);
    case RealtimeState::speaking: return t.text(tx::rtcSpeaking);
    case RealtimeState::paused: return t.text(tx::rtcPaused);
    case RealtimeState::reconnecting: return t.text(tx::rtcReconnecting);
    case RealtimeState::failed: return m_failure ? m_failure->message : t.text(tx::rtcGenericError);
    case RealtimeState::closed: return t.text(tx::rtcEnded);
  }
  return {};
}

std::optional<QString> RealtimeConversationController::callDuration() const {
  // No duration before the call connects, nor once closing has cancelled the clock.
  if (!m_connectedAtMs || !m_callClock.isActive()) return std::nullopt;
  const qint64 seconds = std::max<qint64>(0, (Clock::instance().monotonicMs() - *m_connectedAtMs) / 1000);
  // Minutes are not split into hours: 125,400 ms gives "02:05", and 75 minutes give "75:00".
  return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

bool RealtimeConversationController::muteEnabled() const {
  return m_shown == RealtimeState::listening || m_shown == RealtimeState::speaking;
}

bool RealtimeConversationController::pauseEnabled() const {
  // Paused counts too, or a paused conversation could not be resumed.
  return muteEnabled() || m_shown == RealtimeState::paused;
}

bool RealtimeConversationController::speakerEnabled() const { return pauseEnabled(); }
