/*
 * Lets callers ask about the current call or act on it without checking first whether there is
 * one. Most functions take the manager's current controls, which cover one-to-one and group calls
 * alike; those that need a particular kind ask the manager for its Call or GroupCall. Without a
 * call, reads give a neutral value such as null, false, zero or an empty list. Nothing is cached
 * here, so each use looks the call up again.
 */
#include "features/calls/services/call_current.h"

#include "features/calls/services/call.h"
#include "features/calls/services/call_controls.h"
#include "features/calls/services/call_extra_cameras.h"
#include "features/calls/services/call_local_media.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_progress.h"
#include "features/calls/services/call_link.h"
#include "features/calls/services/call_screen_share.h"
#include "features/calls/services/group_call.h"
#include "features/calls/services/group_call_roster.h"
#include "features/calls/services/group_call_transport.h"
#include "features/calls/services/screen_capture_source.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <QPointer>

#include <stdexcept>

namespace CurrentCall {
namespace {

// Disabled tracks are left out, so a stream whose tracks are all off gives the same empty list as
// no stream.
QList<CallMediaTrack> enabledVideo(const std::optional<CallMediaStream>& stream) {
  QList<CallMediaTrack> out;
  if (!stream) return out;
  for (const CallMediaTrack& t : stream->videoTracks)
    if (t.enabled) out.append(t);
  return out;
}

// Null stands for both "no manager" and "no call", which lets the functions below test once for
// the two cases.
CallControls* current(const CallManager* calls) { return calls ? calls->controls() : nullptr; }

// One of the current call's parts; null without a call.
template <typename Part>
Part* partOf(const CallManager* calls, Part& (CallControls::*part)() const) {
  // Calling through the member pointer is still a virtual call, so a Call and a GroupCall each
  // hand out their own part. The pointer is good only as long as that call lives and should not be
  // stored.
  const CallControls* call = current(calls);
  return call ? &(call->*part)() : nullptr;
}

template <typename T>
const T& none() {
  // A function that returns a reference needs an object to refer to when there is no call; this
  // one is made once per type and is shared and constant.
  static const T value{};
  return value;
}

}  // namespace

CallProgress* progress(const CallManager* calls) { return partOf(calls, &CallControls::progress); }
CallLocalMedia* localMedia(const CallManager* calls) { return partOf(calls, &CallControls::localMedia); }
CallScreenShare* screenShare(const CallManager* calls) { return partOf(calls, &CallControls::screenShare); }
CallExtraCameras* cameras(const CallManager* calls) { return partOf(calls, &CallControls::cameras); }
CallStatsPoller* stats(const CallManager* calls) { return partOf(calls, &CallControls::stats); }

std::optional<CallQualityStats> qualityStats(const CallManager* calls) {
  const CallControls* call = current(calls);
  return call ? call->qualityStats() : std::nullopt;
}

bool micMuted(const CallManager* calls) {
  const CallLocalMedia* media = localMedia(calls);
  return media && media->micMuted();
}

bool cameraOff(const CallManager* calls) {
  const CallLocalMedia* media = localMedia(calls);
  return media && media->cameraOff();
}

MultiCamState localMultiCam(const CallManager* calls) {
  const CallExtraCameras* extra = cameras(calls);
  // One camera is not a multi-camera setup: zero or one label gives single(), while three labels
  // give a count of 3.
  if (!extra || extra->labels().size() < 2) return MultiCamState::single();
  return MultiCamState{int(extra->labels().size()), extra->labels()};
}

MultiCamState remoteMultiCam(const CallManager* calls, const std::optional<QString>& userId) {
  const CallControls* call = current(calls);
  if (!call) return MultiCamState::single();
  // Without a user id the one-to-one peer is meant, and a person who announced no cameras counts
  // as having one. The manager needs no check here, since a call was found through it.
  return call->peerCameras().value(userId.value_or(calls->peerUserId()), MultiCamState::single());
}

QList<CallMediaTrack> localVideoTracks(const CallManager* calls) {
  return calls ? enabledVideo(calls->media().localStream) : QList<CallMediaTrack>();
}

QList<CallMediaTrack> remoteVideoTracks(const CallManager* calls, const std::optional<QString>& userId) {
  if (!calls) return {};
  // Only a call without a user id reads the main remote stream. A given id is looked up in the
  // group transport alone, so it yields an empty list in a one-to-one call.
  if (!userId) return enabledVideo(calls->media().remoteStream);
  const GroupCall* group = calls->groupCall();
  return group && group->transport() ? enabledVideo(group->transport()->remoteStreamFor(*userId))
                                     : QList<CallMediaTrack>();
}

bool isMultiCameraActive(const CallManager* calls) { return localMultiCam(calls).count >= 2; }

std::optional<CallMediaStream> pipRemoteBigStream(const CallManager* calls) {
  if (!calls) return std::nullopt;
  // A shared screen is preferred to a camera in both kinds of call. A group call that has no
  // transport yet skips this block and uses the manager's media below.
  if (GroupCall* group = calls->groupCall(); group && group->transport()) {
    if (std::optional<CallMediaStream> screen = group->pipScreenStream()) return screen;
    return group->pipCameraStream();
  }
  const CallMediaState& now = calls->media();
  // The sharing flag alone is not enough: if the screen stream is absent or its tracks are all
  // disabled, the ordinary remote stream is shown instead.
  if (now.remoteScreenSharing && now.remoteScreenStream && !enabledVideo(now.remoteScreenStream).isEmpty())
    return now.remoteScreenStream;
  return now.remoteStream;
}

int durationSeconds(const CallManager* calls) {
  const CallProgress* p = progress(calls);
  return p ? p->durationSeconds() : 0;
}

std::optional<QDateTime> connectedAt(const CallManager* calls) {
  const CallProgress* p = progress(calls);
  return p ? p->connectedAt() : std::nullopt;
}

bool remoteEnded(const CallManager* calls) {
  const CallControls* call = current(calls);
  return call && call->remoteEnded();
}

std::optional<QString> outgoingCallId(const CallManager* calls) {
  const CallControls* call = current(calls);
  return call ? call->outgoingCallId() : std::nullopt;
}

std::optional<QString> incomingCallId(const CallManager* calls) {
  // Asks for the one-to-one call itself, as an incoming id is not part of the shared controls.
  const Call* call = calls ? calls->call() : nullptr;
  return call ? call->incomingCallId() : std::nullopt;
}

const AcceptLatch& acceptLatch(const CallManager* calls) {
  if (!calls) return none<AcceptLatch>();
  // A ringing group invitation comes first, so its latch is returned even if a one-to-one call
  // exists too. The reference belongs to the call it came from and must not be kept beyond it.
  if (GroupCall* group = calls->groupCall(); group && group->invite().ringing) return group->acceptLatch();
  Call* call = calls->call();
  return call ? call->acceptLatch() : none<AcceptLatch>();
}

WebRtcPeerConnection* peerConnection(const CallManager* calls) {
  const Call* call = calls ? calls->call() : nullptr;
  return call ? call->link().connection() : nullptr;
}

GroupCallTransport* groupTransport(const CallManager* calls) {
  const GroupCall* group = calls ? calls->groupCall() : nullptr;
  return group ? group->transport() : nullptr;
}

int participantCount(const CallManager* calls) {
  const GroupCall* group = calls ? calls->groupCall() : nullptr;
  // Without a group call the answer is 1, whether or not a one-to-one call is going on.
  return group ? group->participantCount() : 1;
}

bool aiAssistantIsOnCall(const CallManager* calls) {
  const GroupCall* group = calls ? calls->groupCall() : nullptr;
  if (!group) return false;
  // One assistant in the roster is enough; a one-to-one call has no roster and has already
  // answered false.
  for (const QString& id : group->roster().participants())
    if (GroupCallRoster::isAiParticipant(id)) return true;
  return false;
}

QCoro::Task<> ensureLocalStream(CallManager* calls, bool video) {
  // Runs before the caller gets the task back, because a QCoro task starts at once; anything
  // thrown here surfaces when the task is awaited.
  if (CallControls* call = current(calls)) call->ensureLocalStream(video);
  co_return;
}

void toggleMute(CallManager* calls) {
  if (CallControls* call = current(calls)) call->toggleMute();
}

QCoro::Task<> toggleCamera(CallManager* calls) {
  if (CallControls* call = current(calls)) co_await call->toggleCamera();
}

QCoro::Task<> switchCamera(CallManager* calls) {
  if (CallControls* call = current(calls)) co_await call->switchCamera();
}

bool canShareScreen(const CallManager* calls) {
  const CallScreenShare* share = screenShare(calls);
  return share && share->canShare();
}

bool screenShareBusy(const CallManager* calls) {
  const CallScreenShare* share = screenShare(calls);
  return share && share->busy();
}

ScreenSourceEvents* screenSourceEvents(const CallManager* calls) {
  CallScreenShare* share = screenShare(calls);
  return share ? share->events() : nullptr;
}

std::optional<QString> screenSourceId(const CallManager* calls) {
  CallScreenShare* share = screenShare(calls);
  return share ? share->sourceId() : std::nullopt;
}

QString screenStreamId(const CallManager* calls) {
  CallScreenShare* share = screenShare(calls);
  return share ? share->streamId() : QString();
}

QCoro::Task<QList<ScreenCaptureSource>> listScreenSources(CallManager* calls, QSize thumbnail) {
  QPointer<CallScreenShare> share = screenShare(calls);
  // No call gives an empty list, the same answer as a call with no sources to offer.
  if (!share) co_return QList<ScreenCaptureSource>();
  const QList<ScreenCaptureSource> sources = co_await share->listSources(thumbnail);
  co_return sources;
}

QCoro::Task<> startScreenShare(CallManager* calls, std::optional<QString> sourceId) {
  QPointer<CallScreenShare> share = screenShare(calls);
  // Starting is the one screen share request here that fails loudly without a call; stopping,
  // switching and toggling then do nothing. The exception is kept in the task and reaches whoever
  // awaits it.
  if (!share) throw std::runtime_error("Screen sharing needs an active video sender");
  co_await share->start(std::move(sourceId));
}

QCoro::Task<> stopScreenShare(CallManager* calls) {
  if (QPointer<CallScreenShare> share = screenShare(calls)) co_await share->stop();
}

QCoro::Task<> switchScreenSource(CallManager* calls, QString sourceId) {
  // The source id is taken by value, so the coroutine owns its text even if the caller's string is
  // gone before the switch completes.
  if (QPointer<CallScreenShare> share = screenShare(calls)) co_await share->switchTo(std::move(sourceId));
}

QCoro::Task<> toggleScreenShare(CallManager* calls) {
  if (QPointer<CallScreenShare> share = screenShare(calls)) co_await share->toggle();
}

QCoro::Task<bool> startMultiCamera(CallManager* calls, QStringList deviceIds) {
  QPointer<CallExtraCameras> extra = cameras(calls);
  // False covers the lack of a call as well as cameras that could not be started.
  if (!extra) co_return false;
  const bool sending = co_await extra->start(std::move(deviceIds));
  co_return sending;
}

QCoro::Task<> stopMultiCamera(CallManager* calls) {
  if (QPointer<CallExtraCameras> extra = cameras(calls)) co_await extra->stop();
}

void setLocalMultiCamLabels(CallManager* calls, QList<MultiCamLabel> labels) {
  CallExtraCameras* extra = cameras(calls);
  // Equal labels return early, so listeners are not woken for nothing. Once the cameras part is
  // found the manager cannot be null, which the notification below relies on.
  if (!extra || labels == extra->labels()) return;
  extra->setLabels(std::move(labels));
  calls->notifyListeners();
}

}  // namespace CurrentCall
