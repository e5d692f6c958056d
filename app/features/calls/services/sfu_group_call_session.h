#pragma once

// The SFU transport of a group call: this side sends its own microphone
// and camera to a selective forwarding unit and receives everyone else's
// from it, through the SFU client. The client is an interface here; no
// client is built into this program, so the call manager never creates this
// transport (every room it makes or joins runs over the mesh).

#include "features/calls/services/group_call_transport.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// A track this side captured for the SFU.
class SfuLocalTrack {
public:
  virtual ~SfuLocalTrack() = default;
  virtual QString id() const = 0;
  virtual QString kind() const = 0;  // "audio" or "video"
  virtual void setMuted(bool muted) = 0;
  virtual void setFrontCamera(bool front) = 0;
  virtual void stop() = 0;
};

struct SfuRemoteTrack {
  QString id;
  QString kind;  // "audio", "video" or anything else the SFU carries
  bool screenShare = false;
  QString streamId;
};

struct SfuRemoteParticipant {
  QString identity;  // "u:" + the user id
  QList<SfuRemoteTrack> subscribedTracks;
};

class SfuRoom {
public:
  virtual ~SfuRoom() = default;
  // Called on every participant and track event of the room.
  virtual void setListener(std::function<void()> onEvent) = 0;
  virtual QCoro::Task<> connect(QString url, QString token) = 0;
  virtual bool hasLocalParticipant() const = 0;
  virtual QCoro::Task<> publish(SfuLocalTrack* track) = 0;
  virtual QList<SfuRemoteParticipant> remoteParticipants() const = 0;
  virtual void disconnect() = 0;
};

class SfuClient {
public:
  virtual ~SfuClient() = default;
  virtual std::unique_ptr<SfuRoom> createRoom() = 0;
  // Hands the platform's audio session to the application (the call's audio
  // router drives it); throws when it cannot.
  virtual void useApplicationManagedAudio() = 0;
  virtual std::unique_ptr<SfuLocalTrack> createAudioTrack() = 0;
  // Null when the camera cannot be opened.
  virtual std::unique_ptr<SfuLocalTrack> createCameraTrack(int width, int height, int fps, int maxBitrate) = 0;
};

class SfuUnsupportedError : public std::logic_error {
public:
  SfuUnsupportedError() : std::logic_error("the SFU transport carries no tracks of the application's own") {}
};

class SfuPeer final : public GroupCallPeerView {
public:
  std::optional<CallMediaStream> stream() const override { return m_stream; }
  bool connected() const override { return m_connected; }
  std::optional<CallMediaStream> screenStream() const { return m_screenStream; }
  std::optional<QString> screenTrackId() const { return m_screenTrackId; }
  // What the room says of this participant now; false when nothing changed.
  bool update(std::optional<CallMediaStream> stream, std::optional<CallMediaStream> screen,
              std::optional<QString> screenTrack, bool connected);

private:
  std::optional<CallMediaStream> m_stream;
  std::optional<CallMediaStream> m_screenStream;
  std::optional<QString> m_screenTrackId;
  bool m_connected = false;
};

class SfuGroupCallSession final : public GroupCallTransport {
public:
  using TokenProvider = std::function<QCoro::Task<QString>()>;
  static constexpr const char* defaultEndpoint = "wss://sfu.halvix.app";

  SfuGroupCallSession(QString roomId, QString localUserId, SfuClient& client, TokenProvider tokens,
                      std::function<void()> peersChanged, QString endpoint = QString::fromLatin1(defaultEndpoint));
  ~SfuGroupCallSession() override;

  // "u:42" → "42"; an identity without the prefix is the user id itself.
  static QString userIdFromIdentity(const QString& identity);

  GroupCallTransportKind kind() const override { return GroupCallTransportKind::sfu; }
  bool usesSharedLocalStream() const override { return false; }
  QString localUserId() const override { return m_localUserId; }
  std::optional<CallMediaStream> localStream() const override { return m_localStream; }
  QList<QPair<QString, const GroupCallPeerView*>> peers() const override;
  std::optional<CallMediaStream> remoteStreamFor(const QString& userId) const override;
  std::optional<CallMediaStream> remoteScreenStreamFor(const QString& userId) const override;

  QCoro::Task<std::optional<CallMediaStream>> prepareLocalCapture(bool video) override;
  QCoro::Task<> connect(bool video) override;
  QCoro::Task<> addParticipant(QString userId) override;
  void markPeerScreenStreamId(const QString& userId, const std::optional<QString>& streamId) override;
  QCoro::Task<> handleInboundOffer(QString fromUserId, WebRtcSessionDescription offer) override;
  QCoro::Task<> handleInboundAnswer(QString fromUserId, WebRtcSessionDescription answer) override;
  QCoro::Task<> handleInboundIce(QString fromUserId, WebRtcIceCandidate candidate) override;
  QCoro::Task<> addScreenTrack(WebRtcCaptureTrack* track, QString streamId) override;
  void replaceScreenTrack(WebRtcCaptureTrack* track, const QString& oldTrackId) override;
  QCoro::Task<> addExtraLocalTrack(WebRtcCaptureTrack* track, QString streamId) override;
  void setLocalCameraEnabled(bool enabled) override;
  QCoro::Task<> switchLocalCamera() override;
  void dispose() override;

  bool isConnected() const { return m_connected; }
  bool isDisposed() const { return m_disposed; }
  bool frontCamera() const { return m_front; }
  // Mesh signals that reached this room; they are ignored.
  int strayMessages() const { return m_stray; }
  // Reads the peers from the room again; true when anything changed.
  bool syncPeersFromRoom();

private:
  QString m_roomId;
  QString m_localUserId;
  SfuClient& m_client;
  TokenProvider m_tokens;
  std::function<void()> m_peersChanged;
  QString m_endpoint;
  std::unique_ptr<SfuRoom> m_room;
  QList<QPair<QString, std::shared_ptr<SfuPeer>>> m_peers;
  std::unique_ptr<SfuLocalTrack> m_audio;
  std::unique_ptr<SfuLocalTrack> m_camera;
  std::optional<CallMediaStream> m_localStream;
  bool m_connected = false;
  bool m_disposed = false;
  bool m_front = true;
  int m_stray = 0;
};
