#pragma once

// The media side of one realtime voice session: the peer connection, the
// microphone going up and the events channel. The session drives it through
// these steps; tests script one without any media. Owned by its session.

#include <QJsonArray>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

struct RealtimePeerConfig {
  // {"urls": …} entries; the realtime conversation hands one STUN server or none.
  QJsonArray iceServers;
};

class RealtimePeer : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

  // The microphone with echo cancellation, noise suppression and gain
  // control, its track added to the connection. Throws when there is none.
  virtual void openMicrophone() = 0;
  // The ordered, reliable channel `label`, announced in-band.
  virtual void openChannel(const QString& label) = 0;
  // An offer without constraints, set as the local description; its SDP.
  virtual QCoro::Task<QString> createOffer() = 0;
  virtual QCoro::Task<> setAnswer(QString sdp) = 0;

  virtual bool channelOpen() const = 0;
  // One text message; false when it did not go out.
  virtual bool send(const QString& text) = 0;
  virtual void setMicrophoneEnabled(bool enabled) = 0;

  // The three steps of closing; each may throw.
  virtual void closeChannel() = 0;
  virtual void stopMicrophone() = 0;
  virtual void closeConnection() = 0;

signals:
  // "new", "connecting", "connected", "disconnected", "failed", "closed".
  void connectionStateChanged(const QString& state);
  // A remote audio track that belongs to a stream arrived.
  void remoteStream(const QString& streamId);
  void channelOpened();
  void channelMessage(const QString& text);
  void channelClosed();
};

using RealtimePeerFactory = std::function<std::unique_ptr<RealtimePeer>(const RealtimePeerConfig& config)>;

namespace RealtimePeers {
// The media engine's peer connection with the capture provider's first
// microphone. Throws when the engine cannot start.
std::unique_ptr<RealtimePeer> webRtc(const RealtimePeerConfig& config);
}  // namespace RealtimePeers
