/*
 * Implements the session's media steps on a WebRTC peer connection. The connection is built at
 * once, while the microphone and the channel are added by their own calls; both belong before the
 * offer, so that its SDP describes them. Connection and channel events are relayed as this
 * object's signals, and the closing steps do nothing for a part that was never opened.
 */
#include "features/voice_ai/realtime/realtime_peer.h"

#include "platform/webrtc/capture_device_provider.h"
#include "platform/webrtc/webrtc_data_channel.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <QPointer>

#include <stdexcept>

namespace {

class WebRtcRealtimePeer final : public RealtimePeer {
public:
  explicit WebRtcRealtimePeer(const RealtimePeerConfig& config) {
    PeerConnectionConfiguration configuration;
    configuration.iceServers = config.iceServers;
    m_connection = std::make_unique<WebRtcPeerConnection>(configuration);
    connect(m_connection.get(), &WebRtcPeerConnection::connectionStateChanged, this,
            &RealtimePeer::connectionStateChanged);
    connect(m_connection.get(), &WebRtcPeerConnection::trackAdded, this, [this](const WebRtcRemoteTrack& track) {
      if (track.kind == QLatin1String("audio") && !track.streamId.isEmpty()) emit remoteStream(track.streamId);
    });
  }

  ~WebRtcRealtimePeer() override {
    // The members are destroyed after this body, while the QObject base still lives. Without the
    // disconnect, a signal from the dying connection would still be relayed.
    if (m_connection) m_connection->disconnect(this);
  }

  void openMicrophone() override {
    m_capture = CaptureDeviceProviders::create();
    const QList<CaptureDevice> microphones = m_capture->microphones();
    if (microphones.isEmpty()) throw std::runtime_error("no microphone");
    m_microphone = m_capture->openMicrophone(microphones.first().id);
    if (!m_microphone) throw std::runtime_error("the microphone cannot be opened");
    m_connection->addTrack(m_microphone.get(), QStringLiteral("realtime-microphone"));
  }

  void openChannel(const QString& label) override {
    m_channel = m_connection->createDataChannel(label);
    connect(m_channel, &WebRtcDataChannel::opened, this, &RealtimePeer::channelOpened);
    connect(m_channel, &WebRtcDataChannel::message, this, &RealtimePeer::channelMessage);
    connect(m_channel, &WebRtcDataChannel::closed, this, &RealtimePeer::channelClosed);
  }

  QCoro::Task<QString> createOffer() override {
    // The connection can be destroyed while the offer is awaited. The guarded pointer turns that
    // into an exception instead of a call on a dead object, and nothing after the first wait
    // touches a member.
    QPointer<WebRtcPeerConnection> connection = m_connection.get();
    const WebRtcSessionDescription offer = co_await connection->createOffer();
    if (!connection) throw std::runtime_error("the connection is gone");
    co_await connection->setLocalDescription(offer);
    co_return offer.sdp;
  }

  QCoro::Task<> setAnswer(QString sdp) override {
    // Named: a temporary inside the await does not survive a throw.
    const WebRtcSessionDescription answer{QStringLiteral("answer"), sdp};
    co_await m_connection->setRemoteDescription(answer);
  }

  bool channelOpen() const override { return m_channel && m_channel->isOpen(); }
  // With no channel, or once it has been destroyed, this is false rather than an error.
  bool send(const QString& text) override { return m_channel && m_channel->send(text); }

  void setMicrophoneEnabled(bool enabled) override {
    if (m_microphone) m_microphone->setEnabled(enabled);
  }

  void closeChannel() override {
    if (m_channel) m_channel->close();
  }
  void stopMicrophone() override {
    if (m_microphone) m_microphone->stop();
  }
  void closeConnection() override {
    if (m_connection) m_connection->close();
  }

private:
  // The connection goes first, its channel with it, then the microphone.
  std::unique_ptr<CaptureDeviceProvider> m_capture;
  std::unique_ptr<WebRtcCaptureTrack> m_microphone;
  // Not owned here: the pointer becomes null when the connection takes the channel down, which the
  // null checks above rely on.
  QPointer<WebRtcDataChannel> m_channel;
  std::unique_ptr<WebRtcPeerConnection> m_connection;
};

}  // namespace

std::unique_ptr<RealtimePeer> RealtimePeers::webRtc(const RealtimePeerConfig& config) {
  return std::make_unique<WebRtcRealtimePeer>(config);
}
