/*
 * Fills the silence of a voice turn with short cues while the answer is on its way. Turn events
 * set flags and call evaluate, which hands a snapshot of them to the policy; the act that comes
 * back plays a cue, sets a timer for the next look, or stops the cues. When a cue ends, speakCue
 * sets the timer again. A generation number goes up at each stop, so a cue left over from before
 * it changes nothing.
 */
#include "features/voice_ai/presence/conversation_presence.h"

#include "core/observability/app_errors.h"
#include "core/local_ai/ai_turn_signal.h"
#include "core/voice_assist/tts/voice_tts_service.h"

#include <exception>
#include <vector>

QCoro::Task<> TtsPresenceSink::speak(PresenceCue cue) {
  if (cue.phrase.trimmed().isEmpty()) co_return;
  try {
    // An empty language stands for none given, which is how the ConversationPresence constructor
    // stores a missing one.
    const std::optional<QString> language = cue.language.isEmpty() ? std::nullopt : std::optional<QString>(cue.language);
    (void)co_await m_tts.speakFor(cue.phrase, language);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("conversation_presence.speak"));
  }
}

QCoro::Task<> TtsPresenceSink::cancel() {
  co_await m_tts.stop();
}

void TimerPresenceTicker::schedule(Millis delay, std::function<void()> callback) {
  m_timer = Clock::instance().startTimer(delay, false, &m_context, std::move(callback));
}

ConversationPresence::ConversationPresence(std::optional<QString> language, std::unique_ptr<PresenceSink> sink,
                                           std::optional<unsigned> seed)
    : m_sink(std::move(sink)), m_random(seed ? *seed : std::random_device{}()), m_language(language.value_or(QString())) {}

ConversationPresence::~ConversationPresence() {
  *m_alive = false;
  m_ticker.stop();
}

void ConversationPresence::observe(AiTurnSignal signal) {
  switch (signal) {
    case AiTurnSignal::toolCallStarted: toolCallStarted(); break;
    case AiTurnSignal::toolCallSucceeded: toolCallSucceeded(); break;
    case AiTurnSignal::toolCallFailed: toolCallFailed(); break;
  }
}

// Starts a turn with fresh counts. A second call within an active turn changes only
// m_userSpeaking, so the start time and cue count hold; userStartedSpeaking ends the turn and lets
// the next call begin a new one.
void ConversationPresence::userStoppedSpeaking() {
  if (m_disposed) return;
  m_userSpeaking = false;
  if (m_active) return;
  m_active = true;
  m_turnStartedAt = now();
  m_lastCueEndedAt.reset();
  m_lastAct.reset();
  m_lastPhrase.reset();
  m_cuesThisTurn = 0;
  m_firstTokenArrived = false;
  m_answerReady = false;
  m_toolState = PresenceToolState::none;
  m_toolStartedAt.reset();
  evaluate();
}

void ConversationPresence::userStartedSpeaking() {
  if (m_disposed) return;
  m_userSpeaking = true;
  stopCues(true);
}

void ConversationPresence::firstTokenReceived() {
  if (m_disposed) return;
  m_firstTokenArrived = true;
  evaluate();
}

void ConversationPresence::toolCallStarted() {
  if (m_disposed) return;
  m_toolState = PresenceToolState::running;
  m_toolStartedAt = now();
  evaluate();
}

void ConversationPresence::toolCallSucceeded() {
  if (m_disposed) return;
  m_toolState = PresenceToolState::succeeded;
  evaluate();
}

void ConversationPresence::toolCallFailed() {
  if (m_disposed) return;
  m_toolState = PresenceToolState::failed;
  evaluate();
}

void ConversationPresence::answerAudioReady() {
  if (m_disposed) return;
  m_answerReady = true;
  evaluate();
}

void ConversationPresence::turnEnded() {
  if (m_disposed) return;
  stopCues(true);
}

// Waits for the current cue without stopping it, and for no longer than quiesceLimit.
QCoro::Task<> ConversationPresence::quiesce() {
  if (m_disposed || !m_speaking) co_return;
  // Copied because speakCue resets m_speaking when the cue ends, possibly while this waits.
  const Completer<bool> speaking = *m_speaking;
  auto waitCue = [](Completer<bool> cue) -> QCoro::Task<> {
    try {
      (void)co_await cue.future();
    } catch (...) {
      // A filler that fails to play is simply not heard.
    }
  };
  std::vector<QCoro::Task<>> tasks;
  tasks.push_back(waitCue(speaking));
  (void)co_await waitAllWithin(std::move(tasks), quiesceLimit);
}

QCoro::Task<> ConversationPresence::dispose() {
  if (m_disposed) co_return;
  // Set before the wait, so events that come in meanwhile are ignored and a cue that ends then
  // sets no timer.
  m_disposed = true;
  m_ticker.stop();
  m_active = false;
  ++m_generation;
  try {
    co_await m_sink->cancel();
  } catch (...) {
    // A cue that ends in a failure has ended all the same.
  }
}

void ConversationPresence::evaluate() {
  if (!m_active || m_disposed || !m_turnStartedAt) return;
  const PresenceSnapshot snapshot = PresenceSnapshot::at(
      now(), *m_turnStartedAt, m_toolStartedAt, m_lastCueEndedAt, m_userSpeaking, m_firstTokenArrived, m_answerReady,
      m_toolState, m_lastAct, m_cuesThisTurn, PresenceInventory::capabilitiesFor(m_language));
  const PresenceDecision decision = m_policy.decide(snapshot);
  switch (decision.act) {
    // Without cancel a cue already playing runs to its end, but no timer follows it.
    case PresenceAct::yieldFloor: stopCues(decision.cancel); break;
    case PresenceAct::hold: m_ticker.schedule(decision.nextPoll, [this] { evaluate(); }); break;
    case PresenceAct::backchannel:
    case PresenceAct::breath:
    case PresenceAct::thinkingFiller:
    case PresenceAct::lookupFiller: sayCue(decision); break;
  }
}

void ConversationPresence::sayCue(PresenceDecision decision) {
  // A breath has an empty phrase, not a missing one: it counts as a cue and passes through the
  // sink. A missing phrase means the inventory offers nothing, and only the next look is set.
  const std::optional<QString> phrase = decision.act == PresenceAct::breath
                                            ? std::optional<QString>(QString())
                                            : PresenceInventory::pick(decision.act, m_language, m_random, m_lastPhrase);
  if (!phrase) {
    m_ticker.schedule(decision.nextPoll, [this] { evaluate(); });
    return;
  }
  if (m_userSpeaking || !m_active || m_disposed) return;
  ++m_cuesThisTurn;
  m_lastAct = decision.act;
  // A breath leaves m_lastPhrase as it was, so pick still gets the phrase last chosen.
  if (!phrase->isEmpty()) m_lastPhrase = *phrase;
  Completer<bool> done;
  m_speaking = done;
  fireAndForget(speakCue(PresenceCue{decision.act, *phrase, m_language}, m_generation, decision.nextPoll, done),
                QStringLiteral("voice.presence"));
}

QCoro::Task<> ConversationPresence::speakCue(PresenceCue cue, quint64 generation, Millis nextPoll, Completer<bool> done) {
  const std::weak_ptr<bool> alive = m_alive;
  try {
    co_await m_sink->speak(cue);
  } catch (...) {
    // A cue that fails to play is simply not heard; the turn goes on.
  }
  // Completed before the checks, so a quiesce waiting on this cue is released even when the turn
  // has been stopped.
  done.complete(true);
  // Say a cue starts in generation 4 and the user speaks: stopCues makes it 5, and the old cue, on
  // ending, leaves the times and timer of a later turn alone.
  if (alive.expired() || m_disposed || generation != m_generation) co_return;
  m_speaking.reset();
  m_lastCueEndedAt = now();
  if (m_active) m_ticker.schedule(nextPoll, [this] { evaluate(); });
}

void ConversationPresence::stopCues(bool cancel) {
  ++m_generation;
  m_active = false;
  m_ticker.stop();
  if (cancel) fireAndForget(m_sink->cancel(), QStringLiteral("voice.presence"));
}
