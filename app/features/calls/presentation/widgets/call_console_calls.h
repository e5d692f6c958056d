/*
 * Separates the console from the services behind a call. Plain getters give the state of the
 * moment, notifiers report single values as they move, and coroutines carry out what takes time; a
 * listener on changes() reads the getters again after each announcement. The implementation here
 * holds the manager without owning it and gives neutral answers when there is none.
 */
#pragma once

// What the call console reads of a call and asks of it, as one port: the
// account's call manager stands behind it in the app (CallManagerConsoleCalls);
// tests put a recording or failing one of their own over the same manager.

#include "core/runtime/value_notifier.h"
#include "features/calls/services/call_audio_router.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_media_state.h"
#include "features/calls/services/call_quality_labels.h"
#include "features/calls/services/screen_capture_source.h"
#include "features/calls/presentation/widgets/multi_camera_picker.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class CallConsoleCalls {
public:
  virtual ~CallConsoleCalls() = default;

  // Announces every change of what is read below.
  virtual ChangeNotifier* changes() = 0;
  // Idle when there is no manager.
  virtual CallPhase phase() const = 0;
  virtual QString status() const = 0;
  // The call's media is down and the call waits for it to come back (while
  // the status may already tell of the restart).
  virtual bool mediaInterrupted() const = 0;
  // Whole seconds, 0 while no progress is kept for the call.
  virtual int durationSeconds() const = 0;
  virtual QString peerId() const = 0;
  virtual bool micMuted() const = 0;
  // Covers this side's camera only; remoteVideoPaused() tells of the other side.
  virtual bool cameraOff() const = 0;
  virtual bool voiceIsolation() const = 0;
  virtual bool screenSharing() const = 0;
  // The source being shared; nullopt without a screen share, or when the share names no source.
  virtual std::optional<QString> screenSourceId() const = 0;
  virtual bool remoteScreenSharing() const = 0;
  // Separate from remoteStream(), so the other side's screen and camera can be shown at once.
  virtual std::optional<CallMediaStream> remoteScreenStream() const = 0;
  virtual bool remoteVideoPaused() const = 0;
  virtual std::optional<CallMediaStream> localStream() const = 0;
  virtual std::optional<CallMediaStream> remoteStream() const = 0;
  virtual QList<CallMediaTrack> localVideoTracks() const = 0;
  virtual QList<CallMediaTrack> remoteVideoTracks() const = 0;
  // The cameras each side announces (count and labels).
  virtual MultiCamState localMultiCam() const = 0;
  virtual MultiCamState remoteMultiCam() const = 0;
  // Nullopt until there are statistics to grade.
  virtual std::optional<CallQuality> qualityGrade() const = 0;
  // Belongs to the one-to-one call and is null without one. Do not keep the pointer beyond that
  // call.
  virtual ValueNotifier<bool>* selfViewMain() = 0;
  // Two levels of "nothing": a null pointer means no manager, an empty value means that the
  // devices have no route to tell of.
  virtual ValueNotifier<std::optional<AudioRoute>>* audioRouteMoved() = 0;
  // Null without a manager; the value is empty as long as there is no reaction.
  virtual ValueNotifier<std::optional<CallReaction>>* lastReaction() = 0;

  virtual AudioRoute currentRoute() const = 0;
  virtual bool outputMuted() const = 0;
  // A task, unlike currentRoute(), so the list has to be awaited before a route menu can be
  // filled.
  virtual QCoro::Task<QList<AudioRoute>> availableRoutes() = 0;

  // The only call control here besides the output mute that finishes at once; the camera, route
  // and sharing requests must be awaited.
  virtual void toggleMute() = 0;
  virtual QCoro::Task<> toggleCamera() = 0;
  virtual QCoro::Task<> switchCamera() = 0;
  // Yields the state reported after the request, false without a manager. Show this value, not the
  // one asked for.
  virtual QCoro::Task<bool> setVoiceIsolation(bool on) = 0;
  virtual bool toggleOutputMute() = 0;
  // Works without a manager too, as does toggleSpeaker().
  virtual QCoro::Task<> setAudioRoute(AudioRoute route) = 0;
  virtual QCoro::Task<> toggleSpeaker() = 0;
  virtual QCoro::Task<> sendReaction(QString sticker) = 0;

  // False also when there is no call to share in, so one check is enough before offering the
  // button.
  virtual bool canShareScreen() const = 0;
  virtual QCoro::Task<QList<ScreenCaptureSource>> listScreenSources() = 0;
  // Null without a screen share; check before connecting to it.
  virtual ScreenSourceEvents* screenSourceEvents() = 0;
  // May fail with CallUnavailableError when awaited, so the caller needs a handler. `sourceId` may
  // be nullopt, for a start without a chosen source.
  virtual QCoro::Task<> startScreenShare(std::optional<QString> sourceId) = 0;
  virtual QCoro::Task<> switchScreenSource(QString sourceId) = 0;
  virtual QCoro::Task<> toggleScreenShare() = 0;

  // Yields the room's id, which the two requests below take to give the room up or to move the
  // call into it. Nullopt means there is no room to go on with.
  virtual QCoro::Task<std::optional<QString>> openAssistantRoom() = 0;
  virtual QCoro::Task<> abandonAssistantRoom(QString roomId) = 0;
  // True if the call moved; false also covers a missing manager.
  virtual QCoro::Task<bool> escalateForAssistant(QString roomId) = 0;

  // A self-contained set of functions for the camera picker, returned by value.
  virtual MultiCamCalls multiCam() = 0;
};

// The account's call manager.
class CallManagerConsoleCalls : public CallConsoleCalls {
public:
  CallManagerConsoleCalls();
  // Null if nobody was signed in at construction, or once the manager has been destroyed.
  CallManager* manager() const { return m_calls; }

  // The manager is itself the notifier, so this is null in the same cases as manager().
  ChangeNotifier* changes() override { return m_calls; }
  CallPhase phase() const override;
  QString status() const override;
  bool mediaInterrupted() const override;
  int durationSeconds() const override;
  QString peerId() const override;
  bool micMuted() const override;
  bool cameraOff() const override;
  bool voiceIsolation() const override;
  bool screenSharing() const override;
  std::optional<QString> screenSourceId() const override;
  bool remoteScreenSharing() const override;
  std::optional<CallMediaStream> remoteScreenStream() const override;
  bool remoteVideoPaused() const override;
  std::optional<CallMediaStream> localStream() const override;
  std::optional<CallMediaStream> remoteStream() const override;
  QList<CallMediaTrack> localVideoTracks() const override;
  QList<CallMediaTrack> remoteVideoTracks() const override;
  MultiCamState localMultiCam() const override;
  MultiCamState remoteMultiCam() const override;
  std::optional<CallQuality> qualityGrade() const override;
  ValueNotifier<bool>* selfViewMain() override;
  ValueNotifier<std::optional<AudioRoute>>* audioRouteMoved() override;
  ValueNotifier<std::optional<CallReaction>>* lastReaction() override;
  AudioRoute currentRoute() const override;
  bool outputMuted() const override;
  QCoro::Task<QList<AudioRoute>> availableRoutes() override;
  void toggleMute() override;
  QCoro::Task<> toggleCamera() override;
  QCoro::Task<> switchCamera() override;
  QCoro::Task<bool> setVoiceIsolation(bool on) override;
  bool toggleOutputMute() override;
  QCoro::Task<> setAudioRoute(AudioRoute route) override;
  QCoro::Task<> toggleSpeaker() override;
  QCoro::Task<> sendReaction(QString sticker) override;
  bool canShareScreen() const override;
  QCoro::Task<QList<ScreenCaptureSource>> listScreenSources() override;
  ScreenSourceEvents* screenSourceEvents() override;
  QCoro::Task<> startScreenShare(std::optional<QString> sourceId) override;
  QCoro::Task<> switchScreenSource(QString sourceId) override;
  QCoro::Task<> toggleScreenShare() override;
  QCoro::Task<std::optional<QString>> openAssistantRoom() override;
  QCoro::Task<> abandonAssistantRoom(QString roomId) override;
  QCoro::Task<bool> escalateForAssistant(QString roomId) override;
  MultiCamCalls multiCam() override;

private:
  // The one-to-one call the console shows; null without one.
  Call* call() const;

  // Does not own the manager. Qt clears the pointer when the manager is destroyed, which is what
  // lets the null checks in the methods cover that case as well.
  QPointer<CallManager> m_calls;
};
