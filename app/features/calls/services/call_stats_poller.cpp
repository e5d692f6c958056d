#include "features/calls/services/call_stats_poller.h"

#include "core/observability/app_errors.h"
#include "core/observability/crash_reporter.h"
#include "core/runtime/async.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <QDateTime>
#include <QDebug>
#include <QSet>

CallStatsPoller::CallStatsPoller(CallStatsSources sources, QObject* parent)
    : QObject(parent), m_sources(std::move(sources)) {
  m_ladderTimer.setInterval(2000);
  m_qualityTimer.setInterval(5000);
  connect(&m_ladderTimer, &QTimer::timeout, this,
          [this] { fireAndForget(sampleVideoLadders(), QStringLiteral("CallStatsPoller.ladder")); });
  connect(&m_qualityTimer, &QTimer::timeout, this,
          [this] { fireAndForget(collectQualityStats(), QStringLiteral("CallStatsPoller.quality")); });
}

void CallStatsPoller::setPeriods(int ladderMs, int qualityMs) {
  m_ladderTimer.setInterval(ladderMs);
  m_qualityTimer.setInterval(qualityMs);
}

void CallStatsPoller::start() {
  fireAndForget(applyVideoEncoderParams(), QStringLiteral("CallStatsPoller.apply"));
  m_qualityTimer.start();
  m_ladderTimer.start();
}

void CallStatsPoller::stop() {
  m_qualityTimer.stop();
  m_ladderTimer.stop();
  m_ladders.clear();
}

void CallStatsPoller::release() {
  m_quality.reset();
  m_loss.reset();
  m_aec.reset();
}

const CallVideoLadderController* CallStatsPoller::ladder(const QString& key) const {
  const auto found = m_ladders.constFind(key);
  return found == m_ladders.constEnd() ? nullptr : &*found;
}

QCoro::Task<> CallStatsPoller::applyVideoEncoderParams() {
  if (m_sources.ladderApplies && !m_sources.ladderApplies()) {
    m_ladders.clear();
    co_return;
  }
  const MultiCamEncodingCap cap = MultiCamEncodingCap::forCount(m_sources.cameraCount ? m_sources.cameraCount() : 1);
  const QList<CallVideoSenderRef> senders = m_sources.videoSenders ? m_sources.videoSenders() : QList<CallVideoSenderRef>{};
  QSet<QString> keys;
  for (const CallVideoSenderRef& sender : senders) keys.insert(sender.key);
  const int budgetRung = CallVideoLadder::rungIndexForBudget(CallVideoLadder::budgetForPeers(int(keys.size())));
  for (auto it = m_ladders.begin(); it != m_ladders.end();) it = keys.contains(it.key()) ? std::next(it) : m_ladders.erase(it);
  for (const CallVideoSenderRef& sender : senders) {
    auto ladder = m_ladders.find(sender.key);
    if (ladder == m_ladders.end()) ladder = m_ladders.insert(sender.key, CallVideoLadderController(budgetRung));
    ladder->setCeiling(budgetRung);
    if (!sender.connection) continue;
    try {
      const WebRtcSendParameters current = sender.connection->parameters(sender.senderId);
      if (current.encodings.isEmpty()) continue;
      sender.connection->setParameters(sender.senderId, CallVideoLadder::sendParametersFor(current, ladder->rung(), cap));
    } catch (const WebRtcError&) {
      AppErrors::reportCaught(QStringLiteral("call_stats_poller.apply_video_encoder_params"));
    }
  }
  co_return;
}

QCoro::Task<> CallStatsPoller::sampleVideoLadders() {
  if (m_ladders.isEmpty() || !m_sources.ladderFeeds) co_return;
  QPointer<CallStatsPoller> self(this);
  bool moved = false;
  for (const auto& [key, connection] : m_sources.ladderFeeds()) {
    if (!self) co_return;
    if (!m_ladders.contains(key) || !connection) continue;
    try {
      const WebRtcStatsReport report = co_await connection->getStats();
      if (!self) co_return;
      const auto ladder = m_ladders.find(key);
      if (ladder != m_ladders.end() && ladder->observe(CallVideoLadder::readVideoSample(report))) moved = true;
    } catch (const WebRtcError&) {
      AppErrors::reportCaught(QStringLiteral("call_stats_poller.sample_video_ladders"));
    }
  }
  if (self && moved) co_await applyVideoEncoderParams();
}

QCoro::Task<> CallStatsPoller::collectQualityStats() {
  WebRtcPeerConnection* raw = m_sources.oneToOne ? m_sources.oneToOne() : nullptr;
  if (!raw) co_return;
  QPointer<WebRtcPeerConnection> connection(raw);
  QPointer<CallStatsPoller> self(this);
  WebRtcStatsReport report;
  try {
    report = co_await connection->getStats();
  } catch (const WebRtcError&) {
    AppErrors::reportCaught(QStringLiteral("call_stats_poller.collect_quality_stats"));
    co_return;
  }
  if (!self) co_return;
  const LossTotals totals = readLossTotals(report);
  const LossWindow window = m_loss.sample(totals);
  sampleAec(report);
  const CallQuality grade = gradeCallQuality(window, totals.roundTripTimeMs);
  const bool changed = !m_quality || m_quality->grade != grade;
  m_quality = CallQualityStats{grade};
  if (changed) emit qualityChanged(grade);
}

void CallStatsPoller::sampleAec(const WebRtcStatsReport& report) {
  const AecSample sample = readAecSample(report);
  if (!m_aec.shouldLog(sample)) return;
  CrashBreadcrumb crumb;
  crumb.message = sample.describe();
  crumb.category = QStringLiteral("call.aec");
  crumb.data = sample.toBreadcrumb();
  crumb.timestamp = QDateTime::currentDateTimeUtc();
  crumb.level = sample.verdict() == AecVerdict::none ? QStringLiteral("warning") : QStringLiteral("info");
  CrashReporter::instance().addBreadcrumb(crumb);
}
