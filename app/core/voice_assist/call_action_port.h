#pragma once

// What the call actions need of the account's calls, as a port of the
// process (AppRoot): the app installs one over the call manager; the default
// reads the call manager's phase and places, answers and ends calls
// through it.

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

  // The installed port, else the one over the call manager.
  static ActionCallPort& current();
};

class CallManagerActionPort final : public ActionCallPort {
public:
  CallPhase phase() override;
  bool isCallLive() override;
  bool isVideoCall() override;
  QCoro::Task<> startCall(QString userId, bool video, bool aiOnBehalf) override;
  QCoro::Task<> acceptCall(bool video) override;
  QCoro::Task<> endCall() override;
  void expandCall() override;
};
