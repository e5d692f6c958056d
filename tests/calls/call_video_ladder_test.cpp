// The video ladder's steps and budgets, the link grade and the echo
// cancellation check, from synthetic statistics.

#include "features/calls/services/call_aec_probe.h"
#include "features/calls/services/call_loss_probe.h"
#include "features/calls/services/call_stats_poller.h"
#include "features/calls/services/call_video_ladder.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// An absent figure leaves its key out of the entry instead of storing 0, because the ladder tells
// a missing loss from no loss. The round trip is in seconds here and in milliseconds in a
// CallVideoSample.
WebRtcStatsEntry remoteVideo(std::optional<double> fractionLost, std::optional<double> roundTripSeconds) {
  WebRtcStatsEntry entry{QStringLiteral("r"), QStringLiteral("remote-inbound-rtp"), {{"kind", "video"}}};
  if (fractionLost) entry.values.insert(QStringLiteral("fractionLost"), *fractionLost);
  if (roundTripSeconds) entry.values.insert(QStringLiteral("roundTripTime"), *roundTripSeconds);
  return entry;
}

// Puts the reason last, so that most cases can leave it out, while the struct takes it first.
CallVideoSample sample(std::optional<double> lost, std::optional<int> rttMs, std::optional<QString> reason = {}) {
  return CallVideoSample{reason, lost, rttMs};
}

TEST(CallVideoLadderTest, RungsReadAsTheirTextForms) {
  const QStringList expected = {
      "CallVideoRung(full /1.0 900kbps 30fps L1T3)",   "CallVideoRung(high /1.0 600kbps 30fps L1T3)",
      "CallVideoRung(medium /1.5 380kbps 25fps L1T3)", "CallVideoRung(low /2.0 240kbps 20fps L1T2)",
      "CallVideoRung(verylow /3.0 140kbps 15fps L1T2)", "CallVideoRung(floor /4.0 80kbps 12fps L1T2)"};
  // Index 0 is the best rung and a higher index is a lower quality, so a step down adds one. The
  // tests below count on this order.
  for (int i = 0; i < CallVideoLadder::rungCount; ++i)
    EXPECT_EQ(CallVideoLadder::rung(i).toString(), expected[i]);
}

TEST(CallVideoLadderTest, TheBudgetRungFollowsTheNumberOfSendingPeers) {
  const QList<std::pair<int, QString>> cases = {{0, "full"},    {1, "full"},     {2, "high"},    {3, "medium"},
                                                {4, "medium"},  {5, "low"},      {6, "low"},     {7, "verylow"},
                                                {10, "verylow"}, {11, "floor"},  {40, "floor"}};
  // The rung chosen is the best one whose bitrate fits a peer's budget. The cases agree with
  // 1536000 bits a second shared out: three peers get 512000 and so medium at 380000, four get
  // 384000 and still fit it, and five get 307200 and drop to low. Eleven get 139636, just under
  // verylow's 140000. With no peers the result is full, and a share below 80000 still gives the
  // floor.
  for (const auto& [peers, name] : cases)
    EXPECT_EQ(CallVideoLadder::rung(CallVideoLadder::rungIndexForBudget(CallVideoLadder::budgetForPeers(peers))).name,
              name)
        << peers;
  EXPECT_EQ(CallVideoLadder::budgetForPeers(3), 512000);
}

TEST(CallVideoLadderTest, BadAndHealthyThresholds) {
  // What each sample does to a controller on "medium" below a "full" ceiling:
  // +1 after two of it (bad), -1 after five (healthy), 0 (neither).
  struct Case {
    CallVideoSample sample;
    int moves;
  };
  // Bad needs just one cause: loss above 0.05, a round trip above 400 ms, or a bandwidth or cpu
  // limit. Healthy needs loss of at most 0.02 and a round trip of at most 250 ms where there is
  // one. Between the two the rung stays, and without a loss figure a sample with no other cause
  // proves nothing.
  const QList<Case> cases = {
      {sample(0.05, 400), 0},         // the step-down limits themselves are not bad
      {sample(0.051, 100), +1},       //
      {sample(0.0, 401), +1},         //
      {sample(0.02, 250), -1},        // the healthy limits are healthy
      {sample(0.021, 100), 0},        //
      {sample(0.0, 251), 0},          //
      {sample(0.0, std::nullopt), -1},  // no round trip: healthy on the loss alone
      {sample(std::nullopt, std::nullopt), 0},
      {sample(0.0, 50, QStringLiteral("bandwidth")), +1},
      {sample(0.0, 50, QStringLiteral("cpu")), +1},
      {sample(0.0, 50, QStringLiteral("none")), -1},
  };
  for (const Case& c : cases) {
    CallVideoLadderController ladder(2);
    // Starting at 2 under a ceiling of 0 leaves room to move both ways, so that a stay at 2 comes
    // from the sample and not from a limit.
    ladder.setCeiling(0);
    // Five samples complete one healthy run and two bad runs. The fifth bad sample only begins a
    // third run, so the rung ends at 4.
    for (int i = 0; i < 5; ++i) ladder.observe(c.sample);
    const int moved = ladder.rungIndex() - 2;
    // Five bad samples are two steps.
    EXPECT_EQ(moved, c.moves > 0 ? 2 : c.moves) << c.sample.fractionLost.value_or(-1) << " "
                                                 << c.sample.roundTripTimeMs.value_or(-1);
  }
}

TEST(CallVideoLadderTest, StepsNeedRunsOfSamplesAndNeverPassTheCeilingOrTheFloor) {
  const CallVideoSample bad = sample(0.2, 50), healthy = sample(0.0, 50), empty = sample(std::nullopt, std::nullopt);
  CallVideoLadderController ladder(0);
  // The result tells whether this sample moved the rung, which takes two bad samples in a row.
  EXPECT_FALSE(ladder.observe(bad));
  EXPECT_TRUE(ladder.observe(bad));
  EXPECT_EQ(ladder.rung().name, "high");
  // A run broken by an empty sample starts again.
  EXPECT_FALSE(ladder.observe(bad));
  // A sample without figures is neither bad nor healthy, yet it ends the run. The bad sample after
  // it is the first of a new one, and the rung holds until the second.
  EXPECT_FALSE(ladder.observe(empty));
  EXPECT_FALSE(ladder.observe(bad));
  EXPECT_EQ(ladder.rung().name, "high");
  EXPECT_TRUE(ladder.observe(bad));
  EXPECT_EQ(ladder.rung().name, "medium");
  // Climbing takes five healthy samples against two bad ones for a fall, so quality drops quickly
  // and returns slowly.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(ladder.observe(healthy));
  EXPECT_TRUE(ladder.observe(healthy));
  EXPECT_EQ(ladder.rung().name, "high");

  // A lower ceiling pulls the rung down at once; healthy samples stop at it.
  ladder.setCeiling(3);
  // The rung goes from 1 to 3 without any sample, because a ceiling is a limit and not a wish.
  EXPECT_EQ(ladder.rung().name, "low");
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(ladder.observe(healthy));
  // A raised ceiling lets it climb, one rung per five healthy samples.
  ladder.setCeiling(2);
  // Raising the ceiling only permits a climb. The rung itself stays until samples earn it.
  EXPECT_EQ(ladder.rung().name, "low");
  for (int i = 0; i < 4; ++i) ladder.observe(healthy);
  // True here also shows that none of the four samples before it moved the rung: the ceiling of 2
  // leaves room for a single step from 3. The twenty samples spent at the old ceiling therefore
  // earned no early climb.
  EXPECT_TRUE(ladder.observe(healthy));
  EXPECT_EQ(ladder.rung().name, "medium");

  // Six bad samples would be enough to go from 2 to the floor at 5. The rest must not push the
  // index past the last rung.
  for (int i = 0; i < 30; ++i) ladder.observe(bad);
  EXPECT_EQ(ladder.rung().name, "floor");
  // A whole run of two at the floor still reports no move.
  EXPECT_FALSE(ladder.observe(bad));
  EXPECT_FALSE(ladder.observe(bad));
}

TEST(CallVideoLadderTest, AVideoSampleTakesTheWorstOfTheVideoEntries) {
  // The worst figures sit in different entries, the round trip of 120 ms in the first and the loss
  // of 0.04 in the second. The audio entry is worse in both and must not count.
  WebRtcStatsReport report = {
      remoteVideo(0.01, 0.120),
      remoteVideo(0.04, 0.0804),
      {QStringLiteral("a"), QStringLiteral("remote-inbound-rtp"),
       {{"kind", "audio"}, {"fractionLost", 0.5}, {"roundTripTime", 2.0}}},
      {QStringLiteral("o1"), QStringLiteral("outbound-rtp"), {{"kind", "video"}, {"qualityLimitationReason", "none"}}},
      {QStringLiteral("o2"), QStringLiteral("outbound-rtp"), {{"kind", "video"}, {"qualityLimitationReason", "cpu"}}},
  };
  EXPECT_EQ(CallVideoLadder::readVideoSample(report), sample(0.04, 120, QStringLiteral("cpu")));
  report.append({QStringLiteral("o3"), QStringLiteral("outbound-rtp"),
                 {{"kind", "video"}, {"qualityLimitationReason", "bandwidth"}}});
  // Placed last so that simply taking the latest reason would fail: bandwidth has to win over cpu,
  // none and a reason the ladder does not act on.
  report.append({QStringLiteral("o4"), QStringLiteral("outbound-rtp"),
                 {{"kind", "video"}, {"qualityLimitationReason", "other"}}});
  EXPECT_EQ(CallVideoLadder::readVideoSample(report).qualityLimitationReason, "bandwidth");
  // Text that reads as a number counts; anything else does not.
  EXPECT_EQ(CallVideoLadder::readVideoSample({{"r", "remote-inbound-rtp",
                                               {{"kind", "video"}, {"fractionLost", " 0.25"}, {"roundTripTime", "x"}}}}),
            sample(0.25, std::nullopt));
  // An empty report gives missing figures and not zeros, which would read as a healthy link.
  EXPECT_EQ(CallVideoLadder::readVideoSample({}), sample(std::nullopt, std::nullopt));
}

TEST(CallVideoLadderTest, EncodingsTakeTheRungUnderTheCameraLimits) {
  WebRtcSendParameters current;
  current.encodings = {WebRtcEncodingParameters{}};
  const WebRtcSendParameters full = CallVideoLadder::sendParametersFor(current, CallVideoLadder::rung(0),
                                                                      MultiCamEncodingCap::forCount(3));
  ASSERT_EQ(full.encodings.size(), 1);
  // Bitrate and frame rate take the smaller of the rung's and the camera limit's values. Full asks
  // for 900000 at 30 fps, but the limit for three cameras holds it to 500000 at 20. The scale and
  // the layers come from the rung.
  EXPECT_EQ(full.encodings[0].maxBitrate, 500000);
  EXPECT_EQ(full.encodings[0].maxFramerate, 20);
  EXPECT_EQ(full.encodings[0].scaleResolutionDownBy, 1.0);
  EXPECT_EQ(full.encodings[0].scalabilityMode, "L1T3");
  EXPECT_EQ(full.degradationPreference, "maintain-resolution");
  const WebRtcSendParameters low = CallVideoLadder::sendParametersFor(current, CallVideoLadder::rung(3),
                                                                     MultiCamEncodingCap::forCount(1));
  // With one camera the rung's own 240000 is the smaller value and stands.
  EXPECT_EQ(low.encodings[0].maxBitrate, 240000);
  EXPECT_EQ(low.encodings[0].maxFramerate, 20);
  EXPECT_EQ(low.encodings[0].scaleResolutionDownBy, 2.0);
  EXPECT_EQ(low.encodings[0].scalabilityMode, "L1T2");
}

TEST(CallVideoLadderTest, EachMeshEdgeStartsAtTheBudgetRungAndFollowsTheRoomsSize) {
  // Senders without a connection yet: their ladders are kept, nothing is set.
  QStringList peers = {"p1", "p2", "p3", "p4", "p5"};
  // The list of peers is captured by reference and the senders are built anew when the poller
  // asks, so assigning to peers is all it takes to change the room before the next apply.
  CallStatsPoller poller({{}, [&] {
                            QList<CallVideoSenderRef> refs;
                            for (const QString& peer : peers) refs.append({peer, nullptr, QStringLiteral("sender-1")});
                            return refs;
                          }});
  runTask(poller.applyVideoEncoderParams());
  ASSERT_EQ(poller.ladderKeys().size(), 5);
  for (const QString& peer : peers) EXPECT_EQ(poller.ladder(peer)->rung().name, "low") << peer.toStdString();

  // Two leave: the ceiling rises to "medium", but the rung climbs only on
  // healthy samples.
  peers = {"p1", "p2", "p3"};
  runTask(poller.applyVideoEncoderParams());
  EXPECT_EQ(poller.ladderKeys().size(), 3);
  // Ladders of peers that have left are dropped, so one who returns starts afresh and not at an
  // old rung.
  EXPECT_FALSE(poller.ladder("p4"));
  EXPECT_EQ(poller.ladder("p1")->ceiling(), 2);
  EXPECT_EQ(poller.ladder("p1")->rung().name, "low");
  // A newcomer starts at the new budget, and a full room pulls it down.
  peers = {"p1", "p2", "p3", "p6"};
  runTask(poller.applyVideoEncoderParams());
  // Four peers still allow medium. The newcomer begins there, while p1 stays on low because no
  // healthy samples have come in.
  EXPECT_EQ(poller.ladder("p6")->rung().name, "medium");
  peers = {"p1", "p2", "p3", "p4", "p6"};
  runTask(poller.applyVideoEncoderParams());
  // The fifth peer lowers the ceiling to 3, which takes p6 from medium to low at once. The others
  // were there already, and p4 starts there.
  for (const QString& peer : peers) EXPECT_EQ(poller.ladder(peer)->rung().name, "low") << peer.toStdString();
}

TEST(CallLossProbeTest, LossWindowsAndGrades) {
  CallLossTracker tracker;
  WebRtcStatsReport report = {
      {"i1", "inbound-rtp", {{"packetsLost", 0}, {"packetsReceived", 100}}},
      {"i2", "inbound-rtp", {{"packetsLost", "0"}, {"packetsReceived", 100}}},
      {"o", "outbound-rtp", {{"packetsSent", 200}}},
      {"r", "remote-inbound-rtp", {{"packetsLost", 0}, {"roundTripTime", 0.08}}},
      {"p", "candidate-pair", {{"currentRoundTripTime", 0.5}}},  // no state: not read
  };
  LossTotals totals = readLossTotals(report);
  // The counts are added up over the inbound entries, 100 and 100 received, with a count given as
  // text read as a number. The round trip turns from 0.08 s into 80 ms.
  EXPECT_EQ(totals, (LossTotals{0.0, 200.0, 0.0, 200.0, 80}));
  // The first pass has no loss and grades on the round trip alone.
  LossWindow window = tracker.sample(totals);
  EXPECT_EQ(window, LossWindow{});
  EXPECT_EQ(gradeCallQuality(window, totals.roundTripTimeMs), CallQuality::excellent);

  // 20 lost of 200 more on the way in, 4 of 400 sent on the way out.
  totals = {20.0, 380.0, 4.0, 600.0, 80};
  window = tracker.sample(totals);
  // Loss is measured on the change since the last pass. Received packets do not include lost ones,
  // so the way in is 20 of 20 + 180. The sent count already includes them, so the way out is 4 of
  // 600 - 200.
  EXPECT_DOUBLE_EQ(*window.downlink, 0.1);
  EXPECT_DOUBLE_EQ(*window.uplink, 0.01);
  EXPECT_DOUBLE_EQ(*window.worst(), 0.1);
  // Totals that went backwards or stood still give nothing below 0.
  window = tracker.sample({10.0, 380.0, std::nullopt, 600.0, std::nullopt});
  // With nothing new received and fewer lost than before there is no window to divide by, so the
  // loss is unknown and not 0. The way out lacks its lost count.
  EXPECT_EQ(window.downlink, std::nullopt);
  EXPECT_EQ(window.uplink, std::nullopt);
  tracker.reset();
  // After a reset the next totals only set the base, as on the first pass.
  EXPECT_EQ(tracker.sample(totals), LossWindow{});

  // A succeeded pair's round trip wins over the far side's reports.
  report.append({"p2", "candidate-pair", {{"state", "succeeded"}, {"currentRoundTripTime", 0.0304}}});
  // The pair's 30.4 ms is rounded to 30 and replaces the 80 ms. The earlier pair had no state, so
  // its 500 ms never counted.
  EXPECT_EQ(readLossTotals(report).roundTripTimeMs, 30);

  struct Case {
    std::optional<double> loss;
    std::optional<int> rtt;
    CallQuality grade;
  };
  // The worse of the two measures decides: a loss of 0.09 is poor despite 50 ms, and 400 ms is
  // poor without any loss. Limits belong to the lower grade, so 99 ms is excellent and 100 is
  // good. One missing measure leaves the other to decide, and with both missing the grade is
  // unknown.
  const QList<Case> grades = {
      {0.005, 120, CallQuality::good},    {0.02, 150, CallQuality::good},     {0.09, 50, CallQuality::poor},
      {std::nullopt, 80, CallQuality::excellent}, {0.0, 99, CallQuality::excellent}, {0.0, 100, CallQuality::good},
      {0.05, 300, CallQuality::fair},     {0.0, 400, CallQuality::poor},      {std::nullopt, std::nullopt, CallQuality::unknown},
      {0.08, std::nullopt, CallQuality::poor},
  };
  for (const Case& c : grades)
    EXPECT_EQ(gradeCallQuality(LossWindow{c.loss, std::nullopt}, c.rtt), c.grade)
        << c.loss.value_or(-1) << " " << c.rtt.value_or(-1);
  EXPECT_EQ(callQualityName(CallQuality::fair), "fair");
}

TEST(CallAecProbeTest, VerdictsAndTheGateLogOnlyChanges) {
  // A video source carrying an echo figure, to show that it is passed over: with no audio source
  // there is nothing to judge, which differs from an audio source without figures.
  const WebRtcStatsEntry video{"v", "media-source", {{"kind", "video"}, {"echoReturnLoss", 9}}};
  EXPECT_EQ(readAecSample({video}).verdict(), AecVerdict::unknown);
  const AecSample none = readAecSample({video, {"a", "media-source", {{"kind", "audio"}}}});
  EXPECT_EQ(none.verdict(), AecVerdict::none);
  EXPECT_EQ(none.describe(),
            "platform=windows verdict=none erl=absent erle=absent mediaSource=true platformVoiceProcessing=n/a");
  // The figures may be spread over several audio sources. The result keeps 12.04 rather than 3 for
  // the one and takes 20 from the second source for the other.
  const AecSample working = readAecSample({{"a", "media-source", {{"kind", "audio"}, {"echoReturnLoss", "12.04"}}},
                                           {"b", "media-source", {{"kind", "audio"}, {"echoReturnLoss", 3},
                                                                  {"echoReturnLossEnhancement", 20}}}});
  EXPECT_EQ(working.verdict(), AecVerdict::softwareAec);
  EXPECT_EQ(working.describe(),
            "platform=windows verdict=softwareAec erl=12.0dB erle=20.0dB mediaSource=true platformVoiceProcessing=n/a");
  const QVariantMap crumb = working.toBreadcrumb();
  EXPECT_EQ(crumb.value("verdict"), "softwareAec");
  EXPECT_EQ(crumb.value("echoReturnLossEnhancementDb").toDouble(), 20.0);
  // The key is present with an invalid value where the platform has no answer, so a reader can
  // tell that from a forgotten field.
  EXPECT_TRUE(crumb.contains("platformVoiceProcessingBypassed"));
  EXPECT_FALSE(crumb.value("platformVoiceProcessingBypassed").isValid());

  AecLogGate gate;
  // An empty sample is not worth a line, even as the first one.
  EXPECT_FALSE(gate.shouldLog(AecSample{}));
  EXPECT_TRUE(gate.shouldLog(working));
  EXPECT_FALSE(gate.shouldLog(working));
  AecSample drift = working;
  drift.echoReturnLossDb = 13.0;  // within 1 dB
  EXPECT_FALSE(gate.shouldLog(drift));
  drift.echoReturnLossDb = 13.1;
  // The comparison is with the last sample logged, not the last one seen. From 12.04 to 13.1 is
  // 1.06 dB and is logged, whereas against the unlogged 13.0 it would be a mere 0.1. Slow drift
  // therefore cannot slip by unnoticed.
  EXPECT_TRUE(gate.shouldLog(drift));
  // A figure that disappears counts as a change, just like one that moves too far.
  drift.echoReturnLossEnhancementDb.reset();
  EXPECT_TRUE(gate.shouldLog(drift));
  EXPECT_TRUE(gate.shouldLog(none));
  EXPECT_FALSE(gate.shouldLog(none));
  // Forgets the last logged sample, so the same verdict is written once more.
  gate.reset();
  EXPECT_TRUE(gate.shouldLog(none));
}

}  // namespace
