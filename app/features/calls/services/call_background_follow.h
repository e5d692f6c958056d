#pragma once

// The user's background effect follows the camera the current call sends:
// it is applied when a camera stream comes in, the channel's track follows
// the camera and its on/off state, every call starts without an effect and
// the call's end takes it away. Only the signed-in account's manager does
// this: another manager beside it (a second copy in tests, the demo's
// friends) leaves the effect alone.

#include "features/calls/services/call_media_state.h"
#include "features/calls/services/call_values.h"

#include <QMetaObject>

#include <qcoro/qcorotask.h>

class CallManager;

class CallBackgroundFollow {
public:
  explicit CallBackgroundFollow(CallManager& manager);
  ~CallBackgroundFollow();
  CallBackgroundFollow(const CallBackgroundFollow&) = delete;
  CallBackgroundFollow& operator=(const CallBackgroundFollow&) = delete;

  void followMedia(const CallMediaState& before, const CallMediaState& after);
  void followPhase(CallPhase before);
  // Every call starts without an effect.
  void reset();
  bool listening() const { return static_cast<bool>(m_watch); }

private:
  bool follows() const;
  QCoro::Task<> sync();

  CallManager& m_manager;
  QMetaObject::Connection m_watch;
};
