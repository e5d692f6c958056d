#pragma once

// What the call manager's source files share of its inner parts: the local
// stream with its devices, and the one-to-one connection as the ICE
// restarts see it.

#include "features/calls/services/call_manager.h"
#include "platform/webrtc/capture_device_provider.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <memory>
#include <vector>

// The call's own microphone and camera tracks under one stream id (their
// msid); each track with the device it opened.
struct CallState::LocalStream {
  struct Track {
    std::unique_ptr<WebRtcCaptureTrack> track;
    QString deviceId;
  };
  QString id;
  std::vector<Track> audio;
  std::vector<Track> video;

  WebRtcCaptureTrack* firstAudio() const { return audio.empty() ? nullptr : audio.front().track.get(); }
  WebRtcCaptureTrack* firstVideo() const { return video.empty() ? nullptr : video.front().track.get(); }
  // Stops every track: each lets go of its device.
  void stopAll() {
    for (auto& t : audio) t.track->stop();
    for (auto& t : video) t.track->stop();
  }
};

class CallState::OwnPeerLink final : public CallPeerLink {
public:
  explicit OwnPeerLink(CallManager& manager) : m_manager(manager) {}
  bool hasPeerConnection() const override { return m_manager.m_pc != nullptr; }
  bool isPeerConnected() const override {
    const WebRtcPeerConnection* pc = m_manager.m_pc.get();
    if (!pc) return false;
    const QString ice = pc->iceConnectionState();
    return ice == QLatin1String("connected") || ice == QLatin1String("completed") ||
           pc->connectionState() == QLatin1String("connected");
  }
  void setConfiguration(const QJsonObject& configuration) override {
    if (m_manager.m_pc) m_manager.m_pc->setIceServers(configuration.value(QLatin1String("iceServers")).toArray());
  }
  void requestRenegotiation(bool iceRestart) override { m_manager.requestRenegotiation(iceRestart); }

private:
  CallManager& m_manager;
};

namespace CallManagerText {
inline const QString reconnecting = QStringLiteral("Reconnecting…");
inline const QString callEnded = QStringLiteral("Call ended");
inline const QString hubDown = QStringLiteral("Call signaling disconnected");
}  // namespace CallManagerText
