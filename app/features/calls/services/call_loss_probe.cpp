/*
 * Turns successive WebRTC statistics reports into a call quality grade. readLossTotals reduces one
 * report to running packet totals and a round trip, CallLossTracker subtracts the totals it kept
 * from the previous sample to get the share lost in between, and gradeCallQuality maps that share
 * and the round trip to a grade. A figure that was not reported stays an empty optional until the
 * grading, so it is not mistaken for a loss of zero on the way.
 */
#include "features/calls/services/call_loss_probe.h"

#include <algorithm>
#include <cmath>

namespace {

void add(std::optional<double>& total, std::optional<double> value) {
  // An absent value leaves the total as it is, so a total stays empty until some entry reports the
  // figure; a reported 0 turns it into 0.
  if (value) total = total.value_or(0) + *value;
}

std::optional<double> fraction(std::optional<double> lostNow, std::optional<double> lostBefore,
                               std::optional<double> baseNow, std::optional<double> baseBefore, bool lostCounts) {
  // The counters only grow from the start of the connection, so a fraction needs both ends of the
  // window.
  if (!lostNow || !lostBefore || !baseNow || !baseBefore) return std::nullopt;
  const double lost = std::max(0.0, *lostNow - *lostBefore);
  // Received packets leave out the lost ones, so the downlink adds them: 5 lost and 95 received
  // give 5/100. Sent packets already include them: 5 lost of 100 sent also give 5/100.
  const double base = std::max(0.0, *baseNow - *baseBefore) + (lostCounts ? lost : 0.0);
  // Nothing moved in the window: no fraction, rather than a division by zero.
  if (base <= 0) return std::nullopt;
  return std::clamp(lost / base, 0.0, 1.0);
}

}  // namespace

std::optional<double> LossWindow::worst() const {
  if (downlink && uplink) return std::max(*downlink, *uplink);
  return downlink ? downlink : uplink;
}

LossTotals readLossTotals(const WebRtcStatsReport& report) {
  LossTotals totals;
  std::optional<int> pairRoundTrip;
  std::optional<int> reportedRoundTrip;
  for (const WebRtcStatsEntry& entry : report) {
    if (entry.type == QLatin1String("inbound-rtp")) {
      add(totals.downlinkLost, entry.number(QStringLiteral("packetsLost")));
      add(totals.downlinkReceived, entry.number(QStringLiteral("packetsReceived")));
    } else if (entry.type == QLatin1String("remote-inbound-rtp")) {
      add(totals.uplinkLost, entry.number(QStringLiteral("packetsLost")));
      if (const auto seconds = entry.number(QStringLiteral("roundTripTime"))) {
        const int ms = int(std::lround(*seconds * 1000.0));
        reportedRoundTrip = std::max(reportedRoundTrip.value_or(ms), ms);
      }
    } else if (entry.type == QLatin1String("outbound-rtp")) {
      add(totals.uplinkSent, entry.number(QStringLiteral("packetsSent")));
    } else if (entry.type == QLatin1String("candidate-pair") &&
               entry.text(QStringLiteral("state")) == QLatin1String("succeeded")) {
      // With several succeeded pairs the last one in the report counts. Seconds become whole
      // milliseconds, 0.0456 giving 46.
      if (const auto seconds = entry.number(QStringLiteral("currentRoundTripTime")))
        pairRoundTrip = int(std::lround(*seconds * 1000.0));
    }
  }
  totals.roundTripTimeMs = pairRoundTrip ? pairRoundTrip : reportedRoundTrip;
  return totals;
}

LossWindow CallLossTracker::sample(const LossTotals& totals) {
  LossWindow window;
  window.downlink =
      fraction(totals.downlinkLost, m_downlinkLost, totals.downlinkReceived, m_downlinkReceived, true);
  window.uplink = fraction(totals.uplinkLost, m_uplinkLost, totals.uplinkSent, m_uplinkSent, false);
  // Replaced only after both fractions were taken from the old values. A figure missing from this
  // report keeps its older baseline, so the next report that has it measures across the gap.
  if (totals.downlinkLost) m_downlinkLost = totals.downlinkLost;
  if (totals.downlinkReceived) m_downlinkReceived = totals.downlinkReceived;
  if (totals.uplinkLost) m_uplinkLost = totals.uplinkLost;
  if (totals.uplinkSent) m_uplinkSent = totals.uplinkSent;
  return window;
}

// The next sample then yields no fractions and only sets new baselines.
void CallLossTracker::reset() { m_downlinkLost = m_downlinkReceived = m_uplinkLost = m_uplinkSent = std::nullopt; }

CallQuality gradeCallQuality(const LossWindow& window, std::optional<int> roundTripTimeMs) {
  const std::optional<double> worst = window.worst();
  if (!worst && !roundTripTimeMs) return CallQuality::unknown;
  // One missing figure counts as zero once the other is known: 2 % loss without a round trip
  // grades as good.
  const double lossPercent = worst.value_or(0) * 100.0;
  const int roundTrip = roundTripTimeMs.value_or(0);
  // A grade needs both limits met, so the worse figure decides: 0.5 % loss with a 250 ms round
  // trip is only fair.
  if (lossPercent < 1 && roundTrip < 100) return CallQuality::excellent;
  if (lossPercent < 3 && roundTrip < 200) return CallQuality::good;
  if (lossPercent < 8 && roundTrip < 400) return CallQuality::fair;
  return CallQuality::poor;
}

QString callQualityName(CallQuality quality) {
  switch (quality) {
    case CallQuality::excellent: return QStringLiteral("excellent");
    case CallQuality::good: return QStringLiteral("good");
    case CallQuality::fair: return QStringLiteral("fair");
    case CallQuality::poor: return QStringLiteral("poor");
    case CallQuality::unknown: break;
  }
  return QStringLiteral("unknown");
}
