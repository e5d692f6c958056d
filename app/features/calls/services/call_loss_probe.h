#pragma once

// The link probe of a one-to-one call: packet totals and the round trip
// from a statistics report, the loss fractions since the last report, and
// the grade the call screens show.

#include "features/calls/services/call_quality_labels.h"
#include "platform/webrtc/webrtc_stats.h"

#include <QString>

#include <optional>

struct LossTotals {
  std::optional<double> downlinkLost;
  std::optional<double> downlinkReceived;
  std::optional<double> uplinkLost;  // as the far side reported it
  std::optional<double> uplinkSent;
  std::optional<int> roundTripTimeMs;
  bool operator==(const LossTotals&) const = default;
};

struct LossWindow {
  std::optional<double> downlink;
  std::optional<double> uplink;
  // The larger fraction, the only one there, or none.
  std::optional<double> worst() const;
  bool operator==(const LossWindow&) const = default;
};

// Totals over every RTP entry, audio and video alike; the round trip from
// a succeeded candidate pair, else (webrtcbin's pairs have no state) the
// largest the far side's reports give.
LossTotals readLossTotals(const WebRtcStatsReport& report);

class CallLossTracker {
public:
  // The fractions lost since the previous totals; none for the first.
  LossWindow sample(const LossTotals& totals);
  void reset();

private:
  std::optional<double> m_downlinkLost, m_downlinkReceived, m_uplinkLost, m_uplinkSent;
};

// Loss under 1 % and a round trip under 100 ms is excellent, under 3 % and
// 200 ms good, under 8 % and 400 ms fair, anything else poor; nothing to go
// on is unknown.
CallQuality gradeCallQuality(const LossWindow& window, std::optional<int> roundTripTimeMs);

// "unknown", "excellent"… as debug lines print a grade.
QString callQualityName(CallQuality quality);
