#include "features/calls/services/call_devices.h"

#include "features/calls/services/call.h"
#include "features/calls/services/call_controls.h"
#include "features/calls/services/call_current.h"
#include "features/calls/services/call_extra_cameras.h"
#include "features/calls/services/call_link.h"
#include "features/calls/services/call_local_media.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_manager_host.h"
#include "features/calls/services/group_call.h"
#include "platform/webrtc/capture_device_provider.h"

#include <QPointer>

CallDevices::CallDevices(CallManager& manager, CallManagerHost& host) : m_manager(manager), m_host(host) {
  // Routes the system switched to by itself reach the screens.
  QObject::connect(&CallAudioRouter::routeChanges(), &AudioRouteChanges::involuntaryRouteChange, &manager,
                   [this](AudioRoute route) {
                     m_audioRoute.setValue(route);
                     m_manager.notifyListeners();
                   });
}

QCoro::Task<> CallDevices::setAudioRoute(AudioRoute route) {
  // The choice stands for the rest of the call; without one it is only the route.
  if (CallControls* call = m_manager.controls())
    call->audio().setRouteManual(route);
  else
    CallAudioRouter::setRoute(route);
  m_manager.notifyListeners();
  co_return;
}

QCoro::Task<> CallDevices::toggleSpeaker() {
  const AudioRoute route = CallAudioRouter::speakerActive() ? AudioRoute::earpiece : AudioRoute::speaker;
  if (CallControls* call = m_manager.controls())
    call->audio().setRouteManual(route);
  else
    CallAudioRouter::setRoute(route);
  co_return;
}

bool CallDevices::outputMuted() const {
  const CallControls* call = m_manager.controls();
  return call && call->audio().outputMuted();
}

bool CallDevices::toggleOutputMute() {
  // Without a call there are no voices to mute.
  const CallControls* current = m_manager.controls();
  if (!current) return false;
  const bool muted = !current->audio().outputMuted();
  // Every voice the user hears: the one-to-one call's and the room's.
  if (Call* call = m_manager.call()) call->setOutputMuted(muted);
  if (GroupCall* group = m_manager.groupCall()) group->setOutputMuted(muted);
  // Unmuting does not bring the ringback back; the next call does.
  if (muted && m_manager.phase() == CallPhase::calling) m_manager.ringing().ringback().stop();
  m_manager.notifyListeners();
  return muted;
}

QCoro::Task<bool> CallDevices::setVoiceIsolation(bool on) {
  m_voiceIsolation = on;
  if (CallLocalMedia* media = CurrentCall::localMedia(&m_manager)) media->setVoiceProcessing(on);
  m_manager.notifyListeners();
  co_return on;
}

QCoro::Task<QList<CameraOption>> CallDevices::listCameras() {
  if (QPointer<CallExtraCameras> cameras = CurrentCall::cameras(&m_manager)) {
    const QList<CameraOption> listed = co_await cameras->list();
    co_return listed;
  }
  QList<CameraOption> out;
  try {
    for (const CaptureDevice& device : m_host.capture().cameras())
      out.append({device.id, device.label, guessCameraFacing(device.label)});
  } catch (...) {
    // Nothing listed: the capability stays what it was.
    co_return QList<CameraOption>();
  }
  m_cameraInputs = int(out.size());
  co_return out;
}

MultiCamCapability CallDevices::multiCamCapability() const {
  const CallExtraCameras* cameras = CurrentCall::cameras(&m_manager);
  return cameras ? cameras->capability() : MultiCamCapability::forPlatform(m_cameraInputs);
}
