#pragma once

// Keeps a spoken conversation from going silent while the AI works: after
// the user stops, it may acknowledge, say a thinking filler or, while a
// tool runs, a lookup filler, and falls silent the moment the user speaks
// again or the answer is ready. Owned by the conversation it accompanies.

#include "features/voice_ai/presence/presence_inventory.h"
#include "features/voice_ai/presence/presence_policy.h"

#include "core/runtime/async.h"
#include "core/runtime/clock.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <random>

class VoiceTtsService;
enum class AiTurnSignal;

// Where cues are said.
class PresenceSink {
public:
  virtual ~PresenceSink() = default;
  virtual QCoro::Task<> speak(PresenceCue cue) = 0;
  virtual QCoro::Task<> cancel() = 0;
};

// Says cues with the conversation's own speech service, so a cancel also
// silences a reply being spoken on it.
class TtsPresenceSink final : public PresenceSink {
public:
  explicit TtsPresenceSink(VoiceTtsService& tts) : m_tts(tts) {}
  QCoro::Task<> speak(PresenceCue cue) override;
  QCoro::Task<> cancel() override;

private:
  VoiceTtsService& m_tts;
};

class PresenceTicker {
public:
  virtual ~PresenceTicker() = default;
  // Replaces the pending timer with a one-shot one.
  virtual void schedule(Millis delay, std::function<void()> callback) = 0;
  virtual void stop() = 0;
};

// The ticker on the app clock.
class TimerPresenceTicker final : public PresenceTicker {
public:
  void schedule(Millis delay, std::function<void()> callback) override;
  void stop() override { m_timer.cancel(); }

private:
  QObject m_context;
  ClockTimer m_timer;
};

class ConversationPresence {
public:
  // `seed` fixes the phrase choice (tests); random otherwise.
  ConversationPresence(std::optional<QString> language, std::unique_ptr<PresenceSink> sink,
                       std::optional<unsigned> seed = std::nullopt);
  ~ConversationPresence();
  ConversationPresence(const ConversationPresence&) = delete;
  ConversationPresence& operator=(const ConversationPresence&) = delete;

  void observe(AiTurnSignal signal);
  void userStartedSpeaking();
  void userStoppedSpeaking();
  void firstTokenReceived();
  void toolCallStarted();
  void toolCallSucceeded();
  void toolCallFailed();
  void answerAudioReady();
  void turnEnded();
  // Waits for the cue being said, at most `quiesceLimit`.
  QCoro::Task<> quiesce();
  QCoro::Task<> dispose();

  static constexpr Millis quiesceLimit{3000};
  bool isActive() const { return m_active; }
  bool isSpeaking() const { return m_speaking.has_value(); }

private:
  void evaluate();
  void sayCue(PresenceDecision decision);
  void stopCues(bool cancel);
  QCoro::Task<> speakCue(PresenceCue cue, quint64 generation, Millis nextPoll, Completer<bool> done);
  qint64 now() const { return Clock::instance().monotonicMs(); }

  std::unique_ptr<PresenceSink> m_sink;
  PresencePolicy m_policy;
  TimerPresenceTicker m_ticker;
  std::mt19937 m_random;
  QString m_language;
  std::optional<qint64> m_turnStartedAt;
  std::optional<qint64> m_toolStartedAt;
  std::optional<qint64> m_lastCueEndedAt;
  PresenceToolState m_toolState = PresenceToolState::none;
  std::optional<PresenceAct> m_lastAct;
  std::optional<QString> m_lastPhrase;
  int m_cuesThisTurn = 0;
  bool m_userSpeaking = false;
  bool m_firstTokenArrived = false;
  bool m_answerReady = false;
  bool m_active = false;
  bool m_disposed = false;
  std::optional<Completer<bool>> m_speaking;
  quint64 m_generation = 0;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
