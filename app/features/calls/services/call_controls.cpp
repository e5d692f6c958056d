/*
 * Carries out the controls shared by both kinds of call: the local media or audio state changes
 * first, then the call's own hooks bring its connections in line, and where needed the people and
 * screens are told.
 */
#include "features/calls/services/call_controls.h"

#include "core/runtime/async.h"
#include "features/calls/services/call_audio_router.h"
#include "features/calls/services/call_local_media.h"
#include "features/calls/services/call_owner.h"
#include "features/calls/services/call_screen_share.h"
#include "features/calls/services/call_self.h"

#include <QObject>
#include <QPointer>

void CallControls::toggleMute() {
  CallLocalMedia& media = localMedia();
  // Flipped first, because the broadcast below reads micMuted() for its payload.
  media.setMicMuted(!media.micMuted());
  sendMicrophone();
  fireAndForget(broadcastMediaState(media.cameraOff()), QStringLiteral("call.media_state"));
  refreshMedia();
  notifyChanged();
}

void CallControls::setOutputMuted(bool muted) {
  audio().setOutputMuted(muted);
  sendOutputMuted(muted);
}

QCoro::Task<> CallControls::switchCamera() {
  if (screenShare().sharing()) co_return;
  const bool switched =
      localMedia().switchCamera([this](WebRtcCaptureTrack* replacement) { return sendSwitchedCamera(replacement); });
  // A refused switch ends here, with no refresh or notice.
  if (!switched) co_return;
  refreshMedia();
  notifyChanged();
}

QCoro::Task<> CallControls::broadcastMediaState(bool videoPaused) {
  const QPointer<QObject> alive(&lifetime());
  const QString from = co_await delegate().self().userId();
  // The call may have ended during the wait for the user id, so its members are touched only if
  // its lifetime object still exists.
  if (!alive) co_return;
  // The flags say what is on: a paused camera with an open microphone gives video false and audio
  // true.
  QJsonObject payload{{QStringLiteral("kind"), QStringLiteral("mediaState")},
                      {QStringLiteral("video"), !videoPaused},
                      {QStringLiteral("audio"), !localMedia().micMuted()},
                      {QStringLiteral("fromUserId"), from}};
  if (const std::optional<QString>& callId = outgoingCallId()) payload.insert(QStringLiteral("callId"), *callId);
  co_await broadcast(payload);
}
