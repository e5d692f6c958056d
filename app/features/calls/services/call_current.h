#pragma once

// What the call screens read of the current call, the one-to-one call or
// the group call, whichever there is, and what they do to it: its parts
// (null without a call), the cameras and streams of its people, its
// microphone, camera and screen share, read through its controls
// (CallControls, CallManager::controls()). They hold nothing of a call, so
// nothing of it stays once it ends; without a call they read as empty and
// do nothing.

#include "features/calls/services/call_media_state.h"
#include "features/calls/services/call_multicam.h"
#include "features/calls/services/call_quality_labels.h"

#include <QDateTime>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class AcceptLatch;
class CallExtraCameras;
class CallLocalMedia;
class CallManager;
class CallProgress;
class CallScreenShare;
class CallStatsPoller;
class GroupCallTransport;
class ScreenSourceEvents;
class WebRtcPeerConnection;
struct ScreenCaptureSource;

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
bool isMultiCameraActive(const CallManager* calls);
// The stream the picture-in-picture shows big: a share that shows wins over
// the camera.
std::optional<CallMediaStream> pipRemoteBigStream(const CallManager* calls);

int durationSeconds(const CallManager* calls);
std::optional<QDateTime> connectedAt(const CallManager* calls);
bool remoteEnded(const CallManager* calls);
std::optional<QString> outgoingCallId(const CallManager* calls);
std::optional<QString> incomingCallId(const CallManager* calls);
// The latch of the ringing answer (the group invite's while it rings).
const AcceptLatch& acceptLatch(const CallManager* calls);
// The one-to-one connection, and the group call's media; null without.
WebRtcPeerConnection* peerConnection(const CallManager* calls);
GroupCallTransport* groupTransport(const CallManager* calls);
// The people in the call, this side counted; 1 outside a group call.
int participantCount(const CallManager* calls);
bool aiAssistantIsOnCall(const CallManager* calls);

// The user's own media.
QCoro::Task<> ensureLocalStream(CallManager* calls, bool video);
void toggleMute(CallManager* calls);
QCoro::Task<> toggleCamera(CallManager* calls);
QCoro::Task<> switchCamera(CallManager* calls);

// The screen share of the current call. Starting one without a call throws.
bool canShareScreen(const CallManager* calls);
bool screenShareBusy(const CallManager* calls);
ScreenSourceEvents* screenSourceEvents(const CallManager* calls);
std::optional<QString> screenSourceId(const CallManager* calls);
QString screenStreamId(const CallManager* calls);
QCoro::Task<QList<ScreenCaptureSource>> listScreenSources(CallManager* calls, QSize thumbnail = QSize(320, 180));
QCoro::Task<> startScreenShare(CallManager* calls, std::optional<QString> sourceId = std::nullopt);
QCoro::Task<> stopScreenShare(CallManager* calls);
QCoro::Task<> switchScreenSource(CallManager* calls, QString sourceId);
QCoro::Task<> toggleScreenShare(CallManager* calls);

// The extra cameras the user sends.
QCoro::Task<bool> startMultiCamera(CallManager* calls, QStringList deviceIds);
QCoro::Task<> stopMultiCamera(CallManager* calls);
void setLocalMultiCamLabels(CallManager* calls, QList<MultiCamLabel> labels);

}  // namespace CurrentCall
