#pragma once

// One WebRTC peer connection on GStreamer's webrtcbin: VP8 video and Opus
// voice, every m-line bundled on one transport, tracks grouped by msid.
//
// webrtcbin calls back on its own threads; every callback is handed to the UI
// thread with a queued call that checks the connection still exists, and the
// offer/answer promises are awaited as tasks. All methods run on the UI thread.
//
// Two gaps of webrtcbin are made up here: a peer that was killed or a path
// that was cut leaves ICE "completed" and the connection "connected". The
// connection watches inbound packets (RTP and RTCP; both sides send RTCP every
// second, so a muted peer still counts) and reports "disconnected" after a
// silence, "failed" after a longer one and "connected" again when packets
// return.
//
// webrtcbin cannot restart ICE either (a restart offer keeps its ufrag, and a
// changed remote ufrag restarts nothing), so a restart, local or the far
// side's, builds a fresh webrtcbin with the same m-lines, senders and stream
// ids, and drops the old one once the fresh one has both descriptions. The
// far side's voice plays through the process's one audio output mixer.

#include "platform/webrtc/webrtc_data_channel.h"
#include "platform/webrtc/webrtc_stats.h"

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

class WebRtcCaptureTrack;
class VideoRenderer;
typedef struct _GstElement GstElement;

class WebRtcError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct WebRtcSessionDescription {
  QString type;  // "offer" or "answer"
  QString sdp;
};

struct WebRtcIceCandidate {
  QString candidate;  // "candidate:…" as in the SDP's a= line
  QString sdpMid;
  int sdpMLineIndex = -1;
};

struct PeerConnectionConfiguration {
  // {"urls", "username", "credential"} as the backend hands them out.
  QJsonArray iceServers;
  // "relay" gathers only relay candidates; anything else gathers all.
  QString iceTransportPolicy;
  // Addresses the ICE agent gathers on, before it gathers. Empty: those of
  // the setting "iceLocalAddresses" (comma separated), and when that is empty
  // too every interface libnice finds (it skips loopback, so tests and the
  // demo hand 127.0.0.1).
  QStringList iceLocalAddresses;
  // Silence before the inbound media counts as stalled (a frozen picture,
  // said at once), before "disconnected", then before "failed".
  int stalledAfterMs = 1500;
  int disconnectedAfterMs = 5000;
  int failedAfterMs = 15000;
  // Whether the far side's voice goes to the app's audio output; a far end
  // in a test measures it without playing it.
  bool playsFarAudio = true;
  // For a stream that is to show as soon as it can (a camera being opened):
  // gathering does not wait for a port mapping from the router (UPnP, which
  // holds "complete" back by up to 200 ms for a candidate the ICE servers
  // cover), and a received stream plays from its first few packets in order
  // instead of its first packet waiting out the jitter buffer's latency.
  // Calls keep both.
  bool quickStart = false;
};

// A track that arrived from the far side: its m-line, kind and stream.
struct WebRtcRemoteTrack {
  QString id;
  QString kind;  // "audio" or "video"
  QString streamId;
  int mLineIndex = -1;
};

struct WebRtcSenderInfo {
  QString id;
  QString kind;  // "audio" or "video"
  QString trackId;  // empty while the sender carries no track
  QString streamId;
};

// One encoding of a sender, by the names of RTCRtpEncodingParameters.
struct WebRtcEncodingParameters {
  std::optional<int> maxBitrate;  // bits per second
  std::optional<int> maxFramerate;
  std::optional<double> scaleResolutionDownBy;
  // "L1T1", "L1T2" or "L1T3"; kept, while the encoder sends one layer.
  std::optional<QString> scalabilityMode;
  bool operator==(const WebRtcEncodingParameters&) const = default;
};

struct WebRtcSendParameters {
  // One for a video sender; a voice sender has none.
  QList<WebRtcEncodingParameters> encodings;
  // "maintain-resolution" keeps the size and lowers the frame rate first.
  QString degradationPreference;
  bool operator==(const WebRtcSendParameters&) const = default;
};

class WebRtcPeerConnection : public QObject {
  Q_OBJECT
public:
  // Throws WebRtcError when GStreamer or webrtcbin cannot start.
  explicit WebRtcPeerConnection(const PeerConnectionConfiguration& configuration, QObject* parent = nullptr);
  ~WebRtcPeerConnection() override;

  // The process's DTLS certificate is made when a connection first needs it
  // (its first offer or answer): a few hundred milliseconds of key
  // generation that the offer or answer waits for. This has it made on a
  // pool thread now, once; later calls do nothing.
  static void prepareCertificate();

  // Sends `track` under `streamId` (its msid); returns the sender's id.
  QString addTrack(WebRtcCaptureTrack* track, const QString& streamId);
  // With a null track the sender stops sending RTP; the same track again
  // resumes it. Another track of the same kind takes the sender's place in
  // the stream without a renegotiation (same m-line, SSRC and msid), and the
  // source of the track it carried until then stops. Throws, changing
  // nothing, for an unknown sender, a track that has ended or one of the
  // other kind.
  void replaceTrack(const QString& senderId, WebRtcCaptureTrack* track);

  // Stops the sender for good: its branch lets go of webrtcbin's input and
  // of the device, and its m-line turns receive-only; the far side learns of
  // it from the next offer (the caller renegotiates). Throws for an unknown
  // sender, and while an ICE restart waits for its answer.
  void removeTrack(const QString& senderId);

  // An m-line that only receives `kind` ("audio" or "video"): the offer asks
  // the far side to send it, with nothing sent back. Restarts keep it.
  void addReceiveOnlyTransceiver(const QString& kind);

  QVector<WebRtcSenderInfo> senders() const;
  // Throw WebRtcError for an unknown sender; setting needs as many
  // encodings as the sender has, each bitrate and frame rate positive and a
  // scale of at least 1.
  WebRtcSendParameters parameters(const QString& senderId) const;
  void setParameters(const QString& senderId, const WebRtcSendParameters& parameters);

  // webrtcbin's statistics in the standard's names (webrtc_stats.h).
  QCoro::Task<WebRtcStatsReport> getStats();

  // The share of RTP packets every connection's senders drop under
  // "callCapture" "test" (0 to 1), as a lossy link would; it stands for the
  // setting "callTestLoss" until it is set to none.
  static void setTestLoss(std::optional<double> probability);

  // Plays DTMF into a voice sender as telephone events: each tone (0-9, A-D,
  // "*" or "#") `durationMs` long with `gapMs` between tones, and "," a pause
  // of two seconds. New tones replace those still waiting. False, playing
  // nothing, for an unknown sender or one of video, an empty text or any
  // other character.
  bool insertDtmf(const QString& senderId, const QString& tones, int durationMs = 100, int gapMs = 70);
  bool isPlayingDtmf() const;
  // Telephone-event packets the far side sent.
  std::uint64_t inboundDtmfPackets() const;

  // Silences the far side's voice in the audio output (it is still measured).
  void setRemoteAudioMuted(bool muted);
  bool remoteAudioMuted() const { return m_remoteAudioMuted; }

  // The servers the next ICE restart gathers on (the connection keeps the
  // ones it was made with until then).
  void setIceServers(const QJsonArray& servers);
  // Restarts ICE: the next offer comes from a fresh transport with new
  // credentials (a new ice-ufrag) on the current servers, with the same
  // m-lines, senders and stream ids. Media goes on over the old transport
  // until the far side's answer is applied. A far side's offer with a new
  // ice-ufrag is answered the same way. An offer of this side that is not
  // answered yet gives way; throws while the far side's offer waits for
  // an answer, and while a data channel of the connection is not closed
  // (a restart does not carry it).
  void restartIce();
  // Takes back an ICE restart whose offer is not answered yet: the
  // connection is stable again on the transport it had, ready for the far
  // side's offer. False (and nothing changed) without such a restart.
  bool dropUnansweredRestart();
  // webrtcbins alive: two while a restart waits for its answer, else one.
  int transports() const;

  QCoro::Task<WebRtcSessionDescription> createOffer();
  QCoro::Task<WebRtcSessionDescription> createAnswer();
  // What a far side may send: a description of at most this many bytes
  // (real ones are a few KiB), and this many candidates over a connection's
  // life.
  static constexpr qsizetype maxDescriptionBytes = 256 * 1024;
  static constexpr int maxRemoteCandidates = 200;
  // Whether a description's text is over maxDescriptionBytes.
  static bool descriptionTooLarge(const QString& sdp);

  // Throw WebRtcError for a malformed or oversized description or one the
  // signalling state does not take (an answer while stable); nothing is
  // applied then.
  QCoro::Task<> setLocalDescription(const WebRtcSessionDescription& description);
  QCoro::Task<> setRemoteDescription(const WebRtcSessionDescription& description);
  // Finds the m-line by sdpMid (the index when there is none). Throws
  // WebRtcError for a candidate of an m-line that does not exist, and for
  // every candidate past maxRemoteCandidates.
  void addIceCandidate(const WebRtcIceCandidate& candidate);

  QString signalingState() const { return m_signalingState; }
  // The far side's description was applied (candidates can be added).
  bool hasRemoteDescription() const;
  QString iceConnectionState() const { return m_iceState; }
  // "new", "gathering" or "complete", of the transport that carries the media.
  QString iceGatheringState() const { return m_gatheringState; }
  // webrtcbin's state, corrected by the inbound-packet watch.
  QString connectionState() const { return m_connectionState; }
  QVector<WebRtcRemoteTrack> remoteTracks() const { return m_remoteTracks; }
  // Inbound RTP packets per m-line since the connection was made.
  QVector<std::uint64_t> inboundRtpPackets() const;
  // The ice-ufrag of the local description's first m-line.
  QString localIceUfrag() const { return m_localUfrag; }

  // A renderer of a remote video track; the connection keeps it until it
  // closes. Null for an unknown track or one that is not video.
  VideoRenderer* remoteVideo(const QString& trackId) const;
  // The frames of a camera track this connection sends, for the user's own
  // picture: its branch opens on the first ask. The renderer goes when the
  // sender's source changes or the connection closes. Null for a track that
  // is not one of its cameras.
  VideoRenderer* localVideo(const QString& trackId);

  // A data channel to the far side, announced in-band unless `init` says it
  // is negotiated; made before the offer whose m-line carries it. The
  // connection owns it; it closes with the connection. Throws WebRtcError
  // once closed or when webrtcbin refuses it.
  WebRtcDataChannel* createDataChannel(const QString& label, const WebRtcDataChannelInit& init = {});

  // Stops media and ICE; the connection answers nothing after it.
  void close();

signals:
  void iceCandidate(const WebRtcIceCandidate& candidate);
  void signalingStateChanged(const QString& state);
  void iceConnectionStateChanged(const QString& state);
  void iceGatheringStateChanged(const QString& state);
  void connectionStateChanged(const QString& state);
  void trackAdded(const WebRtcRemoteTrack& track);
  // The far side stopped sending this track (its m-line no longer sends).
  void trackRemoved(const WebRtcRemoteTrack& track);
  // A remote audio track's loudness (dBFS, about ten a second) and the
  // frequency that peaks in its spectrum.
  void remoteAudioLevel(const QString& trackId, double rmsDb, double peakHz);
  // The far side opened a data channel (owned by the connection).
  void dataChannel(WebRtcDataChannel* channel);
  // A DTMF tone the far side began ("0"-"9", "*", "#", "A"-"D").
  void remoteDtmf(const QString& tone);
  // Nothing came from the far side for the stalled silence, on a path that
  // is up (true), or it came again or the path went (false).
  void inboundStalledChanged(bool stalled);

protected:
  // The far voices are measured only while remoteAudioLevel has listeners.
  void connectNotify(const QMetaMethod& signal) override;
  void disconnectNotify(const QMetaMethod& signal) override;

private:
  friend struct WebRtcPeerConnectionCallbacks;
  friend struct WebRtcPeerConnectionDataChannels;
  struct Native;
  struct Sender;
  void watchInbound();
  void setInboundStalled(bool stalled);
  void setConnectionState(const QString& state);
  void refreshSignalingState();
  void dropEndedRemoteTracks();
  void attachSource(const std::shared_ptr<Sender>& sender, WebRtcCaptureTrack* track);
  void detachSource(Sender& sender);
  void setGate(const Sender& sender);
  void playFarAudio(int mline, GstElement* appsink);
  void setMetering(bool on);
  GstElement* makeWebrtcbin();
  void beginRestart();
  void abortRestart();
  void finishRestart();
  void dropLeftWebrtcbins();
  void dropWebrtcbin(GstElement* webrtc);
  void playNextDtmf();

  PeerConnectionConfiguration m_configuration;
  std::unique_ptr<Native> m_native;
  QVector<std::shared_ptr<Sender>> m_senders;
  QVector<WebRtcRemoteTrack> m_remoteTracks;
  QVector<std::shared_ptr<Sender>> m_parked;  // removed, but their branch could not stop yet
  QString m_signalingState = QStringLiteral("stable");
  QString m_iceState = QStringLiteral("new");
  QString m_gatheringState = QStringLiteral("new");
  QString m_webrtcbinIce = QStringLiteral("new");
  QString m_webrtcbinState = QStringLiteral("new");
  qint64 m_connectedAtMs = 0;
  bool m_inboundStalled = false;
  QString m_connectionState = QStringLiteral("new");
  QString m_localUfrag;
  QString m_remoteUfrag;
  int m_remoteCandidates = 0;
  bool m_restarting = false;  // until a restart's fresh webrtcbin connects
  int m_nextSender = 0;
  QTimer m_watch;
  bool m_closed = false;
  QVector<QPointer<WebRtcDataChannel>> m_dataChannels;
  bool m_remoteAudioMuted = false;
  std::weak_ptr<Sender> m_dtmfSender;
  QString m_dtmfQueue;
  int m_dtmfDuration = 100;
  int m_dtmfGap = 70;
  QTimer m_dtmfTimer;
};
