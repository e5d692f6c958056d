#pragma once

// What the call manager asks of the one-to-one peer connection, which the
// one-to-one call flows provide: whether there is one and it is connected,
// new ICE servers for it, and a renegotiation (with an ICE restart).

#include <QJsonObject>

class CallPeerLink {
public:
  virtual ~CallPeerLink() = default;
  virtual bool hasPeerConnection() const = 0;
  // ICE connected or completed, or the connection connected.
  virtual bool isPeerConnected() const = 0;
  virtual void setConfiguration(const QJsonObject& configuration) = 0;
  virtual void requestRenegotiation(bool iceRestart) = 0;
};
