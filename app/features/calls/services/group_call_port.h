#pragma once

// What the group call view reads of a group call and asks of it, and what
// it asks of the room's AI assistant. The view keeps no call state: it reads
// these on every change. The call manager's own answers them for the app
// (`GroupCallPort::ofCallManager`); tests give scripted ones.

#include "features/calls/services/call_audio_router.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_media_state.h"
#include "core/runtime/value_notifier.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include <stdexcept>

// A screen share the platform refused; its message is shown as it is.
class ScreenShareFailure : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class GroupCallPort : public ChangeNotifier {
  Q_OBJECT
public:
  // The call's sound: the routes there are, the current one and whether
  // every remote voice is muted.
  struct Audio {
    QList<AudioRoute> routes;
    AudioRoute current = AudioRoute::earpiece;
    bool outputMuted = false;
  };

  virtual CallPhase phase() const = 0;
  virtual QString status() const = 0;
  virtual std::optional<QString> roomId() const = 0;
  // In the call manager's order.
  virtual QStringList participantIds() const = 0;
  // Invited, not yet in the room.
  virtual QStringList pendingInviteeIds() const = 0;
  // The participants and the user, the AI assistant left out.
  virtual int participantCount() const = 0;
  virtual bool peerConnected(const QString& id) const = 0;
  virtual std::optional<CallMediaStream> remoteStreamFor(const QString& id) const = 0;
  virtual bool peerSharingScreen(const QString& id) const = 0;
  virtual bool peerAudioMuted(const QString& id) const = 0;
  virtual bool peerVideoOff(const QString& id) const = 0;
  // The labels of a participant's cameras when they send two or more, else empty.
  virtual QStringList remoteCameraLabels(const QString& id) const = 0;
  virtual bool canRemoveParticipant(const QString& id) const = 0;

  virtual bool micMuted() const = 0;
  virtual bool cameraOff() const = 0;
  virtual std::optional<CallMediaStream> localStream() const = 0;
  virtual QStringList localCameraLabels() const = 0;
  virtual bool screenSharing() const = 0;
  virtual bool canShareScreen() const = 0;
  virtual Audio audio() const = 0;

  virtual void toggleMute() = 0;
  virtual void toggleCamera() = 0;
  virtual void toggleOutputMute() = 0;
  virtual void setAudioRoute(AudioRoute route) = 0;
  virtual void removeParticipant(const QString& id) = 0;
  virtual void stopScreenShare() = 0;
  // May throw; the message of the failure is shown.
  virtual QCoro::Task<> startScreenShare(QString sourceId, bool switchSource) = 0;
  virtual void sendReaction(const QString& sticker, const std::optional<QString>& toUserId) = 0;

  // The app's: the call manager of the signed-in account.
  static std::unique_ptr<GroupCallPort> ofCallManager(CallManager& calls);
};

// The room's AI assistant as the group call view uses it.
class GroupCallAssistant : public ChangeNotifier {
  Q_OBJECT
public:
  struct Result {
    bool ok = false;
    QString reasonCode;
  };
  struct Removal {
    bool ok = false;
    bool removed = false;
    bool alreadyGone = false;
    bool mediaStopped = false;
    QString reasonCode;
    bool spendStopped() const { return ok && (removed || alreadyGone) && (alreadyGone || mediaStopped); }
  };
  struct JoinChoice {
    bool aiOnly = true;
    QString instruction;
  };

  virtual bool present() const = 0;
  virtual bool busy() const = 0;
  virtual void syncPresence(bool present) = 0;
  // Either may throw: the view then says the AI could not join or leave.
  virtual QCoro::Task<Result> add(QString roomId, JoinChoice choice) = 0;
  virtual QCoro::Task<Removal> remove(QString roomId) = 0;
  // The join sheet's choice; none when the user closed it.
  virtual QCoro::Task<std::optional<JoinChoice>> chooseJoin(QWidget* context) = 0;
  // The sentence for a refusal code.
  virtual QString refusalText(const QString& reasonCode) const = 0;

  // The one where no assistant is on offer: a join is refused
  // ("not_configured") and nothing joins.
  static std::unique_ptr<GroupCallAssistant> unavailable();
};
