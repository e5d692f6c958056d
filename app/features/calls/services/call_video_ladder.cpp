/*
 * Chooses how much video quality a sender gets and adapts it to the measured connection. A peer
 * count gives a budget, the budget gives a rung index, and that index can serve as a controller's
 * ceiling. Connection reports are condensed by readVideoSample into samples, which observe counts
 * to move the rung one step at a time; sendParametersFor then turns a rung into encoder settings.
 * Index 0 is the best rung, so stepping down in quality means a higher index, and a controller's
 * rung index is never below its ceiling index.
 */
#include "features/calls/services/call_video_ladder.h"

#include "features/calls/services/call_media_state.h"

#include <algorithm>
#include <cmath>

QString CallVideoRung::toString() const {
  return QStringLiteral("CallVideoRung(%1 /%2 %3kbps %4fps L1T%5)")
      .arg(name, QString::number(scaleDown, 'f', 1), QString::number(std::lround(maxBitrate / 1000.0)),
           QString::number(maxFramerate), QString::number(temporalLayers));
}

namespace CallVideoLadder {

const std::array<CallVideoRung, rungCount>& rungs() {
  static const std::array<CallVideoRung, rungCount> ladder{{
      {QStringLiteral("full"), 1.0, 900000, 30, 3},
      {QStringLiteral("high"), 1.0, 600000, 30, 3},
      {QStringLiteral("medium"), 1.5, 380000, 25, 3},
      {QStringLiteral("low"), 2.0, 240000, 20, 2},
      {QStringLiteral("verylow"), 3.0, 140000, 15, 2},
      {QStringLiteral("floor"), 4.0, 80000, 12, 2},
  }};
  return ladder;
}

// Out-of-range indexes are clamped to the nearest end, so -1 gives "full" and 9 gives "floor".
const CallVideoRung& rung(int index) { return rungs()[size_t(std::clamp(index, 0, lastRung))]; }

// Zero or negative peers count as one, which also avoids a division by zero. Four peers get 384000
// each.
int budgetForPeers(int peers) { return 1536000 / std::max(peers, 1); }

// The scan relies on rungs() being sorted from the highest bitrate down. A budget of 384000 skips
// 900000 and 600000 and returns 2 (380000); one below 80000 fits nothing and gets the last rung.
int rungIndexForBudget(int budget) {
  for (int i = 0; i < rungCount; ++i) {
    if (rungs()[size_t(i)].maxBitrate <= budget) return i;
  }
  return lastRung;
}

bool ladderAppliesToTransport(const GroupCallTransport* transport) {
  // No transport at all counts as one that follows the ladder.
  return !transport || transport->usesSharedLocalStream();
}

CallVideoSample readVideoSample(const WebRtcStatsReport& report) {
  CallVideoSample sample;
  for (const WebRtcStatsEntry& entry : report) {
    if (entry.text(QStringLiteral("kind")) != QLatin1String("video")) continue;
    if (entry.type == QLatin1String("outbound-rtp")) {
      const std::optional<QString> reason = entry.text(QStringLiteral("qualityLimitationReason"));
      if (!reason) continue;
      // Bandwidth overrides whatever was found before, while another reason only replaces a
      // missing one or "none". So "cpu" followed by "none" stays "cpu", and "cpu" followed by
      // "bandwidth" becomes "bandwidth".
      if (*reason == QLatin1String("bandwidth") || !sample.qualityLimitationReason ||
          sample.qualityLimitationReason == QLatin1String("none"))
        sample.qualityLimitationReason = *reason;
    } else if (entry.type == QLatin1String("remote-inbound-rtp")) {
      // value_or with the new value lets the first reading stand as the maximum, while a report
      // without readings leaves the field unset rather than zero.
      if (const auto lost = entry.number(QStringLiteral("fractionLost")))
        sample.fractionLost = std::max(sample.fractionLost.value_or(*lost), *lost);
      if (const auto seconds = entry.number(QStringLiteral("roundTripTime"))) {
        // The report gives seconds and the policy compares milliseconds: 0.25 becomes 250.
        const int ms = int(std::lround(*seconds * 1000.0));
        sample.roundTripTimeMs = std::max(sample.roundTripTimeMs.value_or(ms), ms);
      }
    }
  }
  return sample;
}

WebRtcSendParameters sendParametersFor(WebRtcSendParameters parameters, const CallVideoRung& rung,
                                       const MultiCamEncodingCap& cap) {
  for (WebRtcEncodingParameters& encoding : parameters.encodings) {
    encoding.maxBitrate = std::min(rung.maxBitrate, cap.maxBitrate);
    encoding.maxFramerate = std::min(rung.maxFramerate, cap.frameRate);
    // A factor below 1 would ask for upscaling, which WebRTC rejects.
    encoding.scaleResolutionDownBy = std::max(rung.scaleDown, 1.0);
    encoding.scalabilityMode = QStringLiteral("L1T%1").arg(rung.temporalLayers);
  }
  parameters.degradationPreference = QStringLiteral("maintain-resolution");
  return parameters;
}

}  // namespace CallVideoLadder

CallVideoLadderController::CallVideoLadderController(int rungIndex, CallVideoLadderPolicy policy)
    : m_policy(policy),
      m_rung(std::clamp(rungIndex, 0, CallVideoLadder::lastRung)),
      m_ceiling(std::clamp(rungIndex, 0, CallVideoLadder::lastRung)) {}

// A lower index is a better rung, so m_rung < m_ceiling means the current rung exceeds the new
// limit. Raising the ceiling leaves the rung where it is, to be climbed by observe.
void CallVideoLadderController::setCeiling(int rungIndex) {
  rungIndex = std::clamp(rungIndex, 0, CallVideoLadder::lastRung);
  if (rungIndex == m_ceiling) return;
  m_ceiling = rungIndex;
  if (m_rung < m_ceiling) m_rung = m_ceiling;
  // The samples seen under the old ceiling say nothing of the new one: a
  // rung held at the ceiling climbs past a raised one only after a fresh
  // run of healthy samples.
  m_healthy = 0;
  m_bad = 0;
}

// With the default policy, two bad samples in a row take rung 2 to 3, and five healthy ones in a
// row bring it back to 2 if the ceiling allows. Each move restarts the count that caused it, so
// the next step needs a full run again.
bool CallVideoLadderController::observe(const CallVideoSample& sample) {
  const bool bad = sample.limitedByBandwidth() ||
                   (sample.fractionLost && *sample.fractionLost > m_policy.stepDownFractionLost) ||
                   (sample.roundTripTimeMs && *sample.roundTripTimeMs > m_policy.stepDownRoundTripMs);
  const bool cpu = sample.limitedByCpu();
  // A sample without any reading proves nothing: it is neither bad nor healthy and breaks both
  // runs.
  const bool empty = !sample.qualityLimitationReason && !sample.fractionLost && !sample.roundTripTimeMs;
  // A missing loss or round trip does not prevent health as long as the sample holds something, so
  // a lone reason of "none" counts as healthy.
  const bool healthy = !empty && !bad && !cpu &&
                       !(sample.fractionLost && *sample.fractionLost > m_policy.healthyFractionLost) &&
                       (!sample.roundTripTimeMs || *sample.roundTripTimeMs <= m_policy.healthyRoundTripMs);
  if (bad || cpu) {
    m_healthy = 0;
    ++m_bad;
    if (m_bad >= m_policy.badSamplesToStepDown && m_rung < CallVideoLadder::lastRung) {
      ++m_rung;
      m_bad = 0;
      return true;
    }
    return false;
  }
  m_bad = 0;
  // The band between the two sets of thresholds holds the rung still: a loss of 0.03 is not above
  // 0.05, yet is above 0.02, so both counts return to zero.
  if (!healthy) {
    m_healthy = 0;
    return false;
  }
  ++m_healthy;
  if (m_healthy >= m_policy.healthySamplesToStepUp && m_ceiling < m_rung) {
    --m_rung;
    m_healthy = 0;
    return true;
  }
  return false;
}
