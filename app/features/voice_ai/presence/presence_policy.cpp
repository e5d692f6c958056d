/*
 * Decides whether to speak, wait or give up the floor, from a snapshot and the tuning alone.
 * decide() runs through the reasons for silence in order of priority, then tries the cues, and the
 * first match wins. Three small helpers build the result: over() ends the cues, hold() waits until
 * the next threshold, and speakCue() names a cue and waits one cooldown. The name and toString()
 * functions turn the same values into text.
 */
#include "features/voice_ai/presence/presence_policy.h"

#include <algorithm>

// The switch has no default, so a compiler that warns about unhandled enumerators can point at an
// act without a name. A value outside the enum gives an empty string.
QString presenceActName(PresenceAct act) {
  switch (act) {
    case PresenceAct::hold: return QStringLiteral("hold");
    case PresenceAct::backchannel: return QStringLiteral("backchannel");
    case PresenceAct::breath: return QStringLiteral("breath");
    case PresenceAct::thinkingFiller: return QStringLiteral("thinkingFiller");
    case PresenceAct::lookupFiller: return QStringLiteral("lookupFiller");
    case PresenceAct::yieldFloor: return QStringLiteral("yieldFloor");
  }
  return {};
}

QString presenceReasonName(PresenceReason reason) {
  switch (reason) {
    case PresenceReason::userSpeaking: return QStringLiteral("userSpeaking");
    case PresenceReason::answerReady: return QStringLiteral("answerReady");
    case PresenceReason::firstTokenArrived: return QStringLiteral("firstTokenArrived");
    case PresenceReason::toolFailed: return QStringLiteral("toolFailed");
    case PresenceReason::withinGrace: return QStringLiteral("withinGrace");
    case PresenceReason::budgetExhausted: return QStringLiteral("budgetExhausted");
    case PresenceReason::withinCooldown: return QStringLiteral("withinCooldown");
    case PresenceReason::lookupInProgress: return QStringLiteral("lookupInProgress");
    case PresenceReason::workInProgress: return QStringLiteral("workInProgress");
    case PresenceReason::acknowledge: return QStringLiteral("acknowledge");
    case PresenceReason::nothingToSay: return QStringLiteral("nothingToSay");
  }
  return {};
}

QString PresenceCapabilities::toString() const {
  const auto b = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
  return QStringLiteral("PresenceCapabilities(backchannel: %1, thinking: %2, lookup: %3, breath: %4)")
      .arg(b(backchannel), b(thinking), b(lookup), b(breath));
}

QString PresenceDecision::toString() const {
  return QStringLiteral("PresenceDecision(%1, %2%3)")
      .arg(presenceActName(act), presenceReasonName(reason), cancel ? QStringLiteral(", cancel") : QString());
}

// A missing tool start or cue end stays missing instead of becoming zero, because zero would mean
// "just now" and start a cooldown. With now at 5000 and the turn started at 4100, sinceTurnEnd is
// 900 ms.
PresenceSnapshot PresenceSnapshot::at(qint64 now, qint64 turnStartedAt, std::optional<qint64> toolStartedAt,
                                      std::optional<qint64> lastCueEndedAt, bool userSpeaking, bool firstTokenArrived,
                                      bool answerReady, PresenceToolState toolState, std::optional<PresenceAct> lastAct,
                                      int cuesThisTurn, PresenceCapabilities capabilities) {
  const auto since = [now](qint64 then) { return Millis(std::max<qint64>(0, now - then)); };
  PresenceSnapshot s;
  s.sinceTurnEnd = since(turnStartedAt);
  s.userSpeaking = userSpeaking;
  s.firstTokenArrived = firstTokenArrived;
  s.answerReady = answerReady;
  s.toolState = toolState;
  if (toolStartedAt) s.sinceToolStart = since(*toolStartedAt);
  if (lastCueEndedAt) s.sinceLastCue = since(*lastCueEndedAt);
  s.lastAct = lastAct;
  s.cuesThisTurn = cuesThisTurn;
  s.capabilities = capabilities;
  return s;
}

// With the default tuning and no tool, a backchannel is due at 900 ms. If it ends at 1300, the
// cooldown holds until 3100, when the thinking filler is due. If that ends at 3900, a backchannel
// may follow at 5700, and with three cues counted the budget then keeps the rest of the turn
// silent.
PresenceDecision PresencePolicy::decide(const PresenceSnapshot& s) const {
  const PresenceTuning& t = m_tuning;
  // Comes first because speech by the user outranks all else, and it is the one case that asks for
  // the current cue to be cut off.
  if (s.userSpeaking) return over(PresenceReason::userSpeaking, true);
  // The filler being said may finish; the answer waits for it.
  if (s.answerReady) return over(PresenceReason::answerReady, false);
  if (s.firstTokenArrived) return hold(PresenceReason::firstTokenArrived, s);
  // Failure blocks cues for as long as the state stays failed; none and succeeded go on to the
  // timed rules.
  if (s.toolState == PresenceToolState::failed) return hold(PresenceReason::toolFailed, s);
  if (s.sinceTurnEnd < t.grace) return hold(PresenceReason::withinGrace, s);
  if (s.cuesThisTurn >= t.maxCuesPerTurn) return hold(PresenceReason::budgetExhausted, s);
  if (s.sinceLastCue && *s.sinceLastCue < t.cooldown) return hold(PresenceReason::withinCooldown, s);
  // Checked before the thinking filler, so a tool that has run long enough gets the more specific
  // phrase. Once the lookup filler was the last act, control falls through to the other cues.
  if (s.toolState == PresenceToolState::running && s.sinceToolStart && *s.sinceToolStart >= t.lookupAfter &&
      s.capabilities.lookup && s.lastAct != PresenceAct::lookupFiller)
    return speakCue(PresenceAct::lookupFiller, PresenceReason::lookupInProgress);
  // The longer wait is tested before the shorter one. The other way round, the backchannel would
  // win at 2200 ms as well, since 900 ms has passed by then. An empty lastAct differs from any
  // act, so it does not block a first cue.
  if (s.sinceTurnEnd >= t.thinkingAfter && s.capabilities.thinking && s.lastAct != PresenceAct::thinkingFiller)
    return speakCue(PresenceAct::thinkingFiller, PresenceReason::workInProgress);
  if (s.sinceTurnEnd >= t.backchannelAfter && s.capabilities.backchannel && s.lastAct != PresenceAct::backchannel)
    return speakCue(PresenceAct::backchannel, PresenceReason::acknowledge);
  return hold(PresenceReason::nothingToSay, s);
}

// The zero delay bypasses clampPoll(), which sets it apart from the hold and cue results.
PresenceDecision PresencePolicy::over(PresenceReason reason, bool cancel) const {
  return {PresenceAct::yieldFloor, reason, cancel, Millis(0)};
}

PresenceDecision PresencePolicy::hold(PresenceReason reason, const PresenceSnapshot& s) const {
  return {PresenceAct::hold, reason, false, nextPoll(s)};
}

// The cooldown counts from the end of a cue, so one full cooldown from now is the soonest another
// could follow this one.
PresenceDecision PresencePolicy::speakCue(PresenceAct act, PresenceReason reason) const {
  return {act, reason, false, clampPoll(m_tuning.cooldown)};
}

// Finds the nearest threshold still ahead. At 750 ms after the turn end, with no tool or earlier
// cue, grace has passed, the backchannel is 150 ms away and the thinking filler 1450, so the
// result is 150. Capabilities are not consulted, so a poll may simply end in another hold.
Millis PresencePolicy::nextPoll(const PresenceSnapshot& s) const {
  const PresenceTuning& t = m_tuning;
  std::optional<Millis> best;
  const auto consider = [&](Millis d) {
    // Thresholds already reached give zero or less and must be skipped, or they would win as the
    // smallest delay.
    if (d.count() > 0 && (!best || d < *best)) best = d;
  };
  consider(t.grace - s.sinceTurnEnd);
  consider(t.backchannelAfter - s.sinceTurnEnd);
  consider(t.thinkingAfter - s.sinceTurnEnd);
  if (s.toolState == PresenceToolState::running && s.sinceToolStart) consider(t.lookupAfter - *s.sinceToolStart);
  if (s.sinceLastCue) consider(t.cooldown - *s.sinceLastCue);
  // At 880 ms the backchannel is 20 ms away, which is raised to 50; with no threshold ahead the
  // idle poll of 250 applies.
  return clampPoll(best.value_or(t.idlePoll));
}
