#pragma once

// What the call actions need of the account's calls, as a port of the
// process (AppRoot): the calls feature provides the one over the account's
// call manager; tests install their own. Without calls, there is no call
// to act on and none can be placed.

#include <QString>

#include <qcoro/qcorotask.h>

enum class CallPhase;

class ActionCallPort {
public:
  virtual ~ActionCallPort() = default;
  virtual CallPhase phase() = 0;
  // Calling, connecting or in a call.
  virtual bool isCallLive() = 0;
  virtual bool isVideoCall() = 0;
  // Throws when the call could not be started.
  virtual QCoro::Task<> startCall(QString userId, bool video, bool aiOnBehalf) = 0;
  virtual QCoro::Task<> acceptCall(bool video) = 0;
  virtual QCoro::Task<> endCall() = 0;
  // Brings the call console forward.
  virtual void expandCall() = 0;

  // The installed port, else the provided one over the call manager.
  static ActionCallPort& current();
};
