#pragma once

// The video quality ladder: six rungs from "full" to "floor", the share of
// the upload each sending peer gets, and one controller per sender key
// that moves a rung down after bad samples and up after healthy ones,
// never above the rung the upload budget allows. The call manager reads a
// sample from each connection's statistics every 2 s and sets the
// senders' encodings from the rungs.

#include "features/calls/services/call_multi_camera.h"
#include "platform/webrtc/webrtc_peer_connection.h"
#include "platform/webrtc/webrtc_stats.h"

#include <QString>

#include <array>
#include <optional>

class GroupCallTransport;

struct CallVideoRung {
  QString name;
  double scaleDown = 1.0;
  int maxBitrate = 0;  // bits per second
  int maxFramerate = 0;
  int temporalLayers = 1;
  // "CallVideoRung(medium /1.5 380kbps 25fps L1T3)".
  QString toString() const;
  bool operator==(const CallVideoRung&) const = default;
};

namespace CallVideoLadder {
constexpr int rungCount = 6;
constexpr int lastRung = rungCount - 1;
// Best first: full, high, medium, low, verylow, floor.
const std::array<CallVideoRung, rungCount>& rungs();
const CallVideoRung& rung(int index);
}  // namespace CallVideoLadder

struct CallVideoLadderPolicy {
  double stepDownFractionLost = 0.05;
  int stepDownRoundTripMs = 400;
  double healthyFractionLost = 0.02;
  int healthyRoundTripMs = 250;
  int healthySamplesToStepUp = 5;
  int badSamplesToStepDown = 2;
};

struct CallVideoSample {
  std::optional<QString> qualityLimitationReason;
  std::optional<double> fractionLost;
  std::optional<int> roundTripTimeMs;
  bool limitedByCpu() const { return qualityLimitationReason == QLatin1String("cpu"); }
  bool limitedByBandwidth() const { return qualityLimitationReason == QLatin1String("bandwidth"); }
  bool operator==(const CallVideoSample&) const = default;
};

class CallVideoLadderController {
public:
  explicit CallVideoLadderController(int rungIndex, CallVideoLadderPolicy policy = {});

  int rungIndex() const { return m_rung; }
  const CallVideoRung& rung() const { return CallVideoLadder::rung(m_rung); }
  int ceiling() const { return m_ceiling; }
  int healthyCount() const { return m_healthy; }
  int badCount() const { return m_bad; }
  // A new budget rung: a current rung better than it drops to it, and the
  // counts start again whenever the ceiling moves.
  void setCeiling(int rungIndex);
  // One sample; true when the rung moved.
  bool observe(const CallVideoSample& sample);

private:
  CallVideoLadderPolicy m_policy;
  int m_rung = 0;
  int m_healthy = 0;
  int m_bad = 0;
  int m_ceiling = 0;
};

namespace CallVideoLadder {
// The upload shared by n sending peers (bits per second).
int budgetForPeers(int peers);
// The best rung whose bitrate fits the budget, else the last.
int rungIndexForBudget(int budget);
// Whether the call's senders follow the ladder: not on a transport that
// encodes its own media.
bool ladderAppliesToTransport(const GroupCallTransport* transport);
// The video of one connection's report: the strongest limitation reason,
// the largest fraction lost and round trip the far side reported.
CallVideoSample readVideoSample(const WebRtcStatsReport& report);
// A sender's parameters on `rung`: every encoding gets the smaller bitrate
// and frame rate of the rung and the camera limits, the rung's scale-down
// and layers, and the resolution is kept while the frame rate gives way.
WebRtcSendParameters sendParametersFor(WebRtcSendParameters parameters, const CallVideoRung& rung,
                                       const MultiCamEncodingCap& cap);
}  // namespace CallVideoLadder
