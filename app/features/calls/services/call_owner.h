#pragma once

// What the calls and the parts of the account's call manager ask of it. The
// manager is the one owner of calls: it implements these privately and hands
// them to what it makes, so a call or a part reaches it through these and
// through the manager's public functions, nothing else.
//
// `CallDelegate` is what a call tells the owner that made it: it ended by
// itself or its set-up failed (the owner then destroys it), the status line,
// its streams, breadcrumbs. `CallOwner` adds what the manager's own parts do
// to the current calls: make one, move a one-to-one call into a room, finish
// one.

#include "features/calls/services/call_ringing.h"
#include "features/calls/services/call_values.h"

#include <QString>
#include <QVariantMap>

#include <optional>

class Call;
class CallBackgroundFollow;
class CallPeerLink;
class CallSelf;
class GroupCall;
struct CallMediaState;

class CallDelegate {
public:
  // The call ended by itself (nobody answered, its connection went): it ends
  // as CallManager::endCall(status, graceful, remote) ends it, later.
  virtual void callEnded(std::optional<QString> status, bool graceful, bool remote) = 0;
  // The call's set-up failed: it ends with `status`, at once; a ringing offer
  // rings on, silently, in a call of its own.
  virtual void callFailed(const QString& status) = 0;
  // The status line the screens show: set quietly, or set and told.
  virtual void setStatus(std::optional<QString> status) = 0;
  virtual void setStatusNotifying(const QString& status) = 0;
  // The call's streams changed (the background effect follows its camera).
  virtual void callMediaChanged(const CallMediaState& before, const CallMediaState& after) = 0;
  virtual void breadcrumb(const QString& message, const QString& level = QStringLiteral("info"),
                          const QVariantMap& data = {}) = 0;
  // Who this side is, and the identity it sends.
  virtual CallSelf& self() = 0;
  // What the restarts ask of the one-to-one connection in place of the
  // call's own (tests put one there); null: the call's own.
  virtual CallPeerLink* peerLinkOverride() const = 0;

protected:
  ~CallDelegate() = default;
};

class CallOwner : public CallDelegate {
public:
  // A new current call, in place of the one before (which goes first).
  virtual Call& openCall(CallPhase phase, QString peerUserId, bool video) = 0;
  // A ringing offer (none: an offer set later).
  virtual Call& openRingingCall(std::optional<PendingCallOffer> offer) = 0;
  virtual GroupCall& openGroupCall(CallPhase phase, bool video) = 0;
  // The one-to-one call moves into `room`, which takes over its phase, clock,
  // ids, media and share; the one-to-one call then goes.
  virtual void moveCallIntoRoom(GroupCall& room) = 0;
  // The end of the current one-to-one call or group call; nothing without one.
  virtual void finishCall() = 0;
  virtual void finishGroupCall() = 0;
  // The background effect that follows the calls' cameras.
  virtual CallBackgroundFollow& backgroundFollow() = 0;

protected:
  ~CallOwner() = default;
};
