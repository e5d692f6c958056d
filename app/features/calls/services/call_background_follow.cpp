/*
 * Turns changes of the call's media and phase into attach and detach requests on the effects
 * channel. A first camera stream starts a watch on the effect controller, and from then on media
 * changes and effect changes both lead to sync(), which works out the right track afresh. The
 * return to idle ends the watch and clears the effect.
 */
#include "features/calls/services/call_background_follow.h"

#include "core/runtime/async.h"
#include "features/calls/services/call_background_effects.h"
#include "features/calls/services/call_manager.h"

CallBackgroundFollow::CallBackgroundFollow(CallManager& manager) : m_manager(manager) {}

// The watch's lambda captures this object, but its context is the manager, so the connection would
// otherwise outlast the object it calls.
CallBackgroundFollow::~CallBackgroundFollow() { QObject::disconnect(m_watch); }

bool CallBackgroundFollow::follows() const {
  // A session that is ending no longer counts, even while it is still signed in.
  const AccountSession* session = m_manager.session();
  return session && session->isSignedIn() && !session->isEnding();
}

void CallBackgroundFollow::reset() {
  try {
    fireAndForget(CallEffectsChannel::instance().detach(), QStringLiteral("call.effects.reset"));
    CallBackgroundController::instance().setNone();
  } catch (...) {
    // The effect is only cosmetic: a call that ends leaves it as it was.
  }
}

QCoro::Task<> CallBackgroundFollow::sync() {
  try {
    // Reads the manager's present state instead of taking arguments, so repeated calls settle on
    // the same track. Only the first video track is used; no track, a paused camera or a call that
    // is not live all mean detach.
    const CallMediaState& now = m_manager.media();
    const QList<CallMediaTrack> video = now.localStream ? now.localStream->videoTracks : QList<CallMediaTrack>();
    const QString track = video.isEmpty() ? QString() : video.first().id;
    if (track.isEmpty() || now.localVideoOff || !m_manager.isCallLive())
      co_await CallEffectsChannel::instance().detach();
    else
      co_await CallEffectsChannel::instance().attach(track);
  } catch (...) {
    // The effect stays a preview here whatever the channel says.
  }
}

void CallBackgroundFollow::followMedia(const CallMediaState& before, const CallMediaState& after) {
  if (!follows()) return;
  const auto hasVideo = [](const CallMediaState& m) { return m.localStream && !m.localStream->videoTracks.isEmpty(); };
  if (hasVideo(after) && !hasVideo(before)) {
    // A camera stream came in.
    fireAndForget(CallBackgroundController::instance().applyToSession(), QStringLiteral("call.effects.apply"));
    // Connected once per watch: a second camera stream in the same call would otherwise make each
    // effect change run sync() twice.
    if (!m_watch)
      m_watch = QObject::connect(&CallBackgroundController::instance().stateNotifier(), &ChangeNotifier::changed,
                                 &m_manager, [this] { fireAndForget(sync(), QStringLiteral("call.effects")); });
    fireAndForget(sync(), QStringLiteral("call.effects"));
  } else if (after.localVideoOff != before.localVideoOff || after.localStream != before.localStream) {
    fireAndForget(sync(), QStringLiteral("call.effects"));
  }
}

void CallBackgroundFollow::followPhase(CallPhase before) {
  if (!follows()) return;
  const CallPhase now = m_manager.phase();
  if (before == CallPhase::idle && (now == CallPhase::calling || now == CallPhase::connecting)) reset();
  if (now == CallPhase::idle && before != CallPhase::idle) {
    // Deaf first: the reset's own change would attach the track again.
    QObject::disconnect(m_watch);
    // An empty handle makes listening() false and lets followMedia() connect again for the next
    // call.
    m_watch = {};
    reset();
  }
}
