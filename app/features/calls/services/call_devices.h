#pragma once

// The user's choice of devices, kept across calls: the audio route and the
// speaker, the silenced output, the voice processing and the cameras found.
// What is chosen during a call reaches that call's media at once.

#include "core/runtime/value_notifier.h"
#include "features/calls/services/call_audio_router.h"
#include "features/calls/services/call_multicam_layout.h"

#include <QList>

#include <qcoro/qcorotask.h>

#include <optional>

class CallManager;
class CallManagerHost;

class CallDevices {
public:
  CallDevices(CallManager& manager, CallManagerHost& host);
  CallDevices(const CallDevices&) = delete;
  CallDevices& operator=(const CallDevices&) = delete;

  // The route the system switched to by itself; none on this platform.
  ValueNotifier<std::optional<AudioRoute>>& audioRoute() { return m_audioRoute; }
  QCoro::Task<> setAudioRoute(AudioRoute route);
  QCoro::Task<> toggleSpeaker();
  // Whether every remote voice of the current call is muted; false without a call.
  bool outputMuted() const;
  // Silences every remote voice of the current call (and the ringback); the
  // new state. Without a call there is nothing to silence.
  bool toggleOutputMute();
  // Noise suppression, echo cancellation and gain control, all on or off;
  // kept for the calls to come.
  bool voiceIsolation() const { return m_voiceIsolation; }
  QCoro::Task<bool> setVoiceIsolation(bool on);

  // The current call's cameras, or without a call the devices found.
  QCoro::Task<QList<CameraOption>> listCameras();
  MultiCamCapability multiCamCapability() const;
  // The video inputs the last list of cameras found; a call's cameras
  // keep it up to date.
  int& cameraInputs() { return m_cameraInputs; }

private:
  CallManager& m_manager;
  CallManagerHost& m_host;
  ValueNotifier<std::optional<AudioRoute>> m_audioRoute;
  bool m_voiceIsolation = true;
  int m_cameraInputs = 0;
};
