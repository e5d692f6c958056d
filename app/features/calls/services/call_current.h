#pragma once

// What the call screens read of the current call, the one-to-one call or
// the group call, whichever there is: its parts (null without a call) and
// the cameras and streams of its people. They hold nothing of a call, so
// nothing of it stays once it ends.

#include "features/calls/services/call_media_state.h"
#include "features/calls/services/call_multicam.h"
#include "features/calls/services/call_quality_labels.h"

#include <QList>
#include <QString>

#include <optional>

class CallExtraCameras;
class CallLocalMedia;
class CallManager;
class CallProgress;
class CallScreenShare;
class CallStatsPoller;

namespace CurrentCall {

CallProgress* progress(const CallManager* calls);
CallLocalMedia* localMedia(const CallManager* calls);
CallScreenShare* screenShare(const CallManager* calls);
CallExtraCameras* cameras(const CallManager* calls);
CallStatsPoller* stats(const CallManager* calls);
std::optional<CallQualityStats> qualityStats(const CallManager* calls);
// The microphone and the camera as the user set them; false without a call.
bool micMuted(const CallManager* calls);
bool cameraOff(const CallManager* calls);
// The cameras this side sends, and those `userId` sends (none: the
// one-to-one peer); a single camera without a call.
MultiCamState localMultiCam(const CallManager* calls);
MultiCamState remoteMultiCam(const CallManager* calls, const std::optional<QString>& userId);
// The enabled video tracks of the user's own stream, and of `userId`'s in a
// group call (none: the one-to-one peer's).
QList<CallMediaTrack> localVideoTracks(const CallManager* calls);
QList<CallMediaTrack> remoteVideoTracks(const CallManager* calls, const std::optional<QString>& userId);

}  // namespace CurrentCall
