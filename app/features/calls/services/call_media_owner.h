#pragma once

// What a call's screen share and its extra cameras work on: the call that
// holds them, whose media goes out on its one-to-one peer connection or
// through its group transport. A one-to-one call that moves into a room
// hands its share to the room.

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class CallLocalMedia;
class CallManagerHost;
class CallStatsPoller;
class GroupCallTransport;
class QObject;
class WebRtcPeerConnection;

class CallMediaOwner {
public:
  virtual ~CallMediaOwner() = default;
  // Gone with the call: work that awaits drops out when it is.
  virtual QObject* lifetime() = 0;
  virtual bool isLive() const = 0;
  // The path to the people of the call is down: no new media goes into it.
  virtual bool reconnecting() const { return false; }
  virtual bool isVideo() const = 0;
  // The one-to-one connection and its camera's sender; null and empty in a group call.
  virtual WebRtcPeerConnection* peerConnection() const = 0;
  virtual QString videoSenderId() const = 0;
  // The group call's transport; null in a one-to-one call.
  virtual GroupCallTransport* transport() const = 0;
  virtual CallLocalMedia& localMedia() = 0;
  virtual bool sharingScreen() const = 0;
  virtual CallStatsPoller& stats() = 0;
  virtual CallManagerHost& host() = 0;
  // A new offer for the one-to-one connection's senders.
  virtual QCoro::Task<> renegotiate() = 0;
  // The status line, notifying when it changes.
  virtual void showStatus(const QString& status) = 0;
  // The streams the screens read were changed; and any other change.
  virtual void mediaChanged() = 0;
  virtual void notify() = 0;
  // The user's own id, and the id a message of this call carries.
  virtual QCoro::Task<QString> selfUserId() = 0;
  virtual std::optional<QString> activeCallId() const = 0;
  // To each person of the call, best effort.
  virtual QCoro::Task<> broadcast(QJsonObject payload) = 0;
};
