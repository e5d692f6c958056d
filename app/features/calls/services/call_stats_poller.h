#pragma once

// The two statistics passes of a call in progress: every 2 s the video
// ladder reads each sending connection and moves its rung, every 5 s the
// link probe grades the one-to-one connection and checks the echo
// cancellation. The call manager says which connections and senders there
// are; the poller keeps the ladders, the last grade, the loss memory and
// the echo gate.

#include "features/calls/services/call_aec_probe.h"
#include "features/calls/services/call_loss_probe.h"
#include "features/calls/services/call_multi_camera.h"
#include "features/calls/services/call_video_ladder.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class WebRtcPeerConnection;

// One video sender under a ladder: "_self" for the one-to-one call's
// cameras, the participant's user id for a mesh edge.
struct CallVideoSenderRef {
  QString key;
  QPointer<WebRtcPeerConnection> connection;
  QString senderId;
};

struct CallStatsSources {
  // The one-to-one connection, or null.
  std::function<WebRtcPeerConnection*()> oneToOne;
  // Every video sender the ladder sets, in order.
  std::function<QList<CallVideoSenderRef>()> videoSenders;
  // The connection each ladder reads: ("_self", one-to-one) and every mesh edge.
  std::function<QList<QPair<QString, QPointer<WebRtcPeerConnection>>>()> ladderFeeds;
  // Cameras sent at once (the main one and the extra ones).
  std::function<int()> cameraCount;
  // False while the transport encodes its own media.
  std::function<bool()> ladderApplies;
};

class CallStatsPoller final : public QObject {
  Q_OBJECT
public:
  explicit CallStatsPoller(CallStatsSources sources, QObject* parent = nullptr);

  // Sets the encoder parameters and (re)starts both passes.
  void start();
  // Stops both passes and forgets the ladders.
  void stop();
  // The connection was let go: the grade, the loss memory and the echo gate
  // start again.
  void release();
  bool running() const { return m_ladderTimer.isActive(); }

  QCoro::Task<> applyVideoEncoderParams();
  QCoro::Task<> sampleVideoLadders();
  QCoro::Task<> collectQualityStats();

  std::optional<CallQualityStats> qualityStats() const { return m_quality; }
  const CallVideoLadderController* ladder(const QString& key) const;
  QStringList ladderKeys() const { return m_ladders.keys(); }

  // For tests: the two periods.
  void setPeriods(int ladderMs, int qualityMs);

signals:
  void qualityChanged(CallQuality quality);

private:
  void sampleAec(const WebRtcStatsReport& report);

  CallStatsSources m_sources;
  QHash<QString, CallVideoLadderController> m_ladders;
  QTimer m_ladderTimer;
  QTimer m_qualityTimer;
  std::optional<CallQualityStats> m_quality;
  CallLossTracker m_loss;
  AecLogGate m_aec;
};
