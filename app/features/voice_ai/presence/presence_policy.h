/*
 * Carries one decision from raw clock readings to an act: PresenceSnapshot::at() turns times into
 * elapsed spans, and PresencePolicy::decide() turns the snapshot into an act, a reason and a
 * delay. The policy stores its tuning and nothing about the turn, so the caller has to keep the
 * cue count, last act and start times and pass them in anew for each decision.
 */
#pragma once

// When a spoken conversation says something while the AI works on an
// answer: a pure decision from a snapshot of the turn, with fixed timings.

#include "core/runtime/clock.h"

#include <QString>

#include <optional>

// decide() never returns breath. hold means silence for now, while yieldFloor means the cues of
// this turn are over.
enum class PresenceAct { hold, backchannel, breath, thinkingFiller, lookupFiller, yieldFloor };
enum class PresenceReason {
  userSpeaking,
  answerReady,
  firstTokenArrived,
  toolFailed,
  withinGrace,
  budgetExhausted,
  withinCooldown,
  lookupInProgress,
  workInProgress,
  acknowledge,
  nothingToSay,
};
enum class PresenceToolState { none, running, succeeded, failed };

QString presenceActName(PresenceAct act);
QString presenceReasonName(PresenceReason reason);

// The spans have different starting points: grace, backchannelAfter and thinkingAfter run from the
// turn end, lookupAfter from the tool start, and cooldown from the end of the last cue.
struct PresenceTuning {
  Millis grace{700};
  // A value below grace has no effect before grace has passed, as that check comes first.
  Millis backchannelAfter{900};
  Millis thinkingAfter{2200};
  Millis lookupAfter{1200};
  Millis cooldown{1800};
  int maxCuesPerTurn = 3;
  Millis idlePoll{250};
  Millis minPoll{50};
};

// A false flag makes decide() skip that cue and try the next one; breath is not read there.
struct PresenceCapabilities {
  bool backchannel = false;
  bool thinking = false;
  bool lookup = false;
  bool breath = false;
  bool operator==(const PresenceCapabilities&) const = default;
  QString toString() const;
};

struct PresenceSnapshot {
  Millis sinceTurnEnd{0};
  bool userSpeaking = false;
  bool firstTokenArrived = false;
  bool answerReady = false;
  PresenceToolState toolState = PresenceToolState::none;
  std::optional<Millis> sinceToolStart;
  // Empty until a cue has ended, which leaves the cooldown check out.
  std::optional<Millis> sinceLastCue;
  std::optional<PresenceAct> lastAct;
  int cuesThisTurn = 0;
  PresenceCapabilities capabilities;

  // From the runner's raw times (monotonic ms) at `now`; differences below
  // zero count as zero.
  static PresenceSnapshot at(qint64 now, qint64 turnStartedAt, std::optional<qint64> toolStartedAt,
                             std::optional<qint64> lastCueEndedAt, bool userSpeaking, bool firstTokenArrived,
                             bool answerReady, PresenceToolState toolState, std::optional<PresenceAct> lastAct,
                             int cuesThisTurn, PresenceCapabilities capabilities);
};

struct PresenceDecision {
  PresenceAct act = PresenceAct::hold;
  PresenceReason reason = PresenceReason::nothingToSay;
  bool cancel = false;  // also silence the cue being spoken
  // Zero when the floor is yielded, otherwise at least minPoll.
  Millis nextPoll{0};
  bool operator==(const PresenceDecision&) const = default;
  QString toString() const;
};

class PresencePolicy {
public:
  explicit PresencePolicy(PresenceTuning tuning = {}) : m_tuning(tuning) {}
  const PresenceTuning& tuning() const { return m_tuning; }
  PresenceDecision decide(const PresenceSnapshot& s) const;

private:
  PresenceDecision over(PresenceReason reason, bool cancel) const;
  PresenceDecision hold(PresenceReason reason, const PresenceSnapshot& s) const;
  PresenceDecision speakCue(PresenceAct act, PresenceReason reason) const;
  Millis nextPoll(const PresenceSnapshot& s) const;
  Millis clampPoll(Millis d) const { return d >= m_tuning.minPoll ? d : m_tuning.minPoll; }

  PresenceTuning m_tuning;
};
