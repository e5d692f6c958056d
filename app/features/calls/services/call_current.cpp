#include "features/calls/services/call_current.h"

#include "features/calls/services/call.h"
#include "features/calls/services/call_extra_cameras.h"
#include "features/calls/services/call_local_media.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_progress.h"
#include "features/calls/services/group_call.h"

namespace CurrentCall {
namespace {

QList<CallMediaTrack> enabledVideo(const std::optional<CallMediaStream>& stream) {
  QList<CallMediaTrack> out;
  if (!stream) return out;
  for (const CallMediaTrack& t : stream->videoTracks)
    if (t.enabled) out.append(t);
  return out;
}

// The group call's part when there is one, else the one-to-one call's.
template <typename Part>
Part* partOf(const CallManager* calls, Part& (GroupCall::*ofGroup)() const, Part& (Call::*ofCall)() const) {
  if (!calls) return nullptr;
  if (const GroupCall* group = calls->groupCall()) return &(group->*ofGroup)();
  if (const Call* call = calls->call()) return &(call->*ofCall)();
  return nullptr;
}

}  // namespace

CallProgress* progress(const CallManager* calls) { return partOf(calls, &GroupCall::progress, &Call::progress); }
CallLocalMedia* localMedia(const CallManager* calls) {
  return partOf(calls, &GroupCall::localMedia, &Call::localMedia);
}
CallScreenShare* screenShare(const CallManager* calls) {
  return partOf(calls, &GroupCall::screenShare, &Call::screenShare);
}
CallExtraCameras* cameras(const CallManager* calls) { return partOf(calls, &GroupCall::cameras, &Call::cameras); }
CallStatsPoller* stats(const CallManager* calls) { return partOf(calls, &GroupCall::stats, &Call::stats); }

std::optional<CallQualityStats> qualityStats(const CallManager* calls) {
  if (!calls) return std::nullopt;
  if (const GroupCall* group = calls->groupCall()) return group->qualityStats();
  if (const Call* call = calls->call()) return call->qualityStats();
  return std::nullopt;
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
  if (!extra || extra->labels().size() < 2) return MultiCamState::single();
  return MultiCamState{int(extra->labels().size()), extra->labels()};
}

MultiCamState remoteMultiCam(const CallManager* calls, const std::optional<QString>& userId) {
  if (!calls) return MultiCamState::single();
  const QString id = userId.value_or(calls->peerUserId());
  if (const GroupCall* group = calls->groupCall()) return group->roster().multiCam().value(id, MultiCamState::single());
  if (Call* call = calls->call()) return call->remoteMultiCam().value(id, MultiCamState::single());
  return MultiCamState::single();
}

QList<CallMediaTrack> localVideoTracks(const CallManager* calls) {
  return calls ? enabledVideo(calls->media().localStream) : QList<CallMediaTrack>();
}

QList<CallMediaTrack> remoteVideoTracks(const CallManager* calls, const std::optional<QString>& userId) {
  if (!calls) return {};
  if (!userId) return enabledVideo(calls->media().remoteStream);
  const GroupCall* group = calls->groupCall();
  return group && group->transport() ? enabledVideo(group->transport()->remoteStreamFor(*userId))
                                     : QList<CallMediaTrack>();
}

}  // namespace CurrentCall
