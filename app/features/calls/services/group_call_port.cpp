/*
 * Answers the group call view from the live call manager, and supplies an assistant for when none
 * is on offer. The call port keeps no state: each read goes through to the manager's current group
 * call, and with no call or no manager it falls back to an empty or false answer. The manager's
 * change signal is passed on as the port's own, which tells the view to read again. Commands that
 * take time are started and left to run, so their effect shows up through a later change.
 */
#include "features/calls/services/group_call_port.h"

#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "features/calls/services/call_audio_router.h"
#include "features/calls/services/call_current.h"
#include "features/calls/services/call_multicam.h"
#include "l10n/keys/ai.h"

#include <QPointer>

namespace {

// The call manager's group call as the view reads it. What the calls
// engine does not keep yet answers as a call that cannot do it: no screen
// can be shared.
class CallManagerGroupPort final : public GroupCallPort {
public:
  explicit CallManagerGroupPort(CallManager& calls) : m_calls(&calls) {
    connect(&calls, &ChangeNotifier::changed, this, &ChangeNotifier::notifyListeners);
  }

  CallPhase phase() const override { return m_calls ? m_calls->phase() : CallPhase::idle; }
  QString status() const override { return m_calls ? m_calls->statusMessage() : QString(); }
  // An empty room id counts as no room, so a caller that gets a value can rely on it being
  // non-empty.
  std::optional<QString> roomId() const override {
    if (!group() || group()->roomId().isEmpty()) return std::nullopt;
    return group()->roomId();
  }
  QStringList participantIds() const override { return group() ? group()->roster().participants() : QStringList(); }
  QStringList pendingInviteeIds() const override {
    if (!group()) return {};
    QStringList out;
    // The roster's two lists can also be set directly with setLists(), so someone present in both
    // is left out here and is not shown twice.
    for (const QString& id : group()->roster().pendingInvitees())
      if (!group()->roster().participants().contains(id)) out.append(id);
    return out;
  }
  int participantCount() const override {
    // Starts at 1 for the local user. Two people and the AI participant in the list therefore give
    // 3, and an empty list gives 1.
    int count = 1;
    for (const QString& id : participantIds())
      if (!GroupCallRoster::isAiParticipant(id)) ++count;
    return count;
  }
  // A transport that does not report its edges counts a participant whose media arrived.
  bool peerConnected(const QString& id) const override {
    if (group() && group()->peerConnected(id)) return true;
    return remoteStreamFor(id).has_value();
  }
  std::optional<CallMediaStream> remoteStreamFor(const QString& id) const override {
    return group() ? group()->remoteStreamFor(id) : std::nullopt;
  }
  bool peerSharingScreen(const QString& id) const override { return group() && group()->roster().isSharing(id); }
  // value() answers false for an id the hash does not hold, so a participant who has reported
  // nothing counts as unmuted; peerVideoOff() treats the camera the same way.
  bool peerAudioMuted(const QString& id) const override { return group() && group()->roster().audioMuted().value(id); }
  bool peerVideoOff(const QString& id) const override { return group() && group()->roster().videoOff().value(id); }
  QStringList remoteCameraLabels(const QString& id) const override {
    if (!group()) return {};
    const MultiCamState state = group()->roster().multiCam().value(id);
    QStringList out;
    // One camera needs no label to tell it apart: a count of 1 gives an empty list, a count of 2
    // gives every label in the state.
    if (state.count < 2) return out;
    for (const MultiCamLabel& label : state.labels) out.append(label.label);
    return out;
  }
  bool canRemoveParticipant(const QString& id) const override { return group() && group()->canRemove(id); }

  bool micMuted() const override { return CurrentCall::micMuted(m_calls); }
  bool cameraOff() const override { return CurrentCall::cameraOff(m_calls); }
  std::optional<CallMediaStream> localStream() const override {
    return m_calls ? m_calls->media().localStream : std::nullopt;
  }
  QStringList localCameraLabels() const override { return {}; }
  bool screenSharing() const override { return m_calls && m_calls->media().isScreenSharing; }
  bool canShareScreen() const override { return false; }
  Audio audio() const override {
    // The route comes from a static of the router, so it is answered even without a group call;
    // only the mute depends on the manager.
    return {{AudioRoute::earpiece, AudioRoute::speaker}, CallAudioRouter::currentRoute(),
            m_calls && m_calls->devices().outputMuted()};
  }

  void toggleMute() override {
    if (group()) group()->toggleMute();
  }
  void toggleCamera() override {
    if (group()) fireAndForget(group()->toggleCamera(), QStringLiteral("call.group.camera"));
  }
  void toggleOutputMute() override {
    if (m_calls) m_calls->devices().toggleOutputMute();
    // Listeners are told here directly, without relying on the manager's change signal.
    notifyListeners();
  }
  void setAudioRoute(AudioRoute route) override {
    // During a group call the choice goes through that call's own router as a manual one;
    // otherwise it is set through the router's static function.
    if (GroupCall* call = group())
      call->audio().setRouteManual(route);
    else
      CallAudioRouter::setRoute(route);
    notifyListeners();
  }
  void removeParticipant(const QString& id) override {
    if (m_calls) fireAndForget(m_calls->groups().removeGroupParticipant(id), QStringLiteral("call.group.remove"));
  }
  void stopScreenShare() override {}
  // This is no coroutine, so the exception leaves the call itself and not the awaited task: a
  // caller has to make the call inside its try block. It agrees with canShareScreen(), which is
  // false.
  QCoro::Task<> startScreenShare(QString, bool) override { throw CallUnavailableError(); }
  void sendReaction(const QString& sticker, const std::optional<QString>& toUserId) override {
    if (m_calls) fireAndForget(m_calls->reactions().send(sticker, toUserId), QStringLiteral("call.group.reaction"));
  }

private:
  // The group call the view shows; null without one.
  GroupCall* group() const { return m_calls ? m_calls->groupCall() : nullptr; }

  // Not owned. The pointer turns null when the manager is destroyed, after which the reads fall
  // back to their defaults.
  QPointer<CallManager> m_calls;
};

class UnavailableAssistant final : public GroupCallAssistant {
public:
  bool present() const override { return m_present; }
  bool busy() const override { return false; }
  void syncPresence(bool present) override {
    // Repeating the known state notifies no one, so the view may sync on every change without
    // setting off another round.
    if (present == m_present) return;
    m_present = present;
    notifyListeners();
  }
  QCoro::Task<Result> add(QString, JoinChoice) override { co_return Result{false, QStringLiteral("not_configured")}; }
  QCoro::Task<Removal> remove(QString) override {
    // Every flag keeps its default of false, so spendStopped() is false too and the refusal cannot
    // pass for a finished removal.
    Removal removal;
    removal.reasonCode = QStringLiteral("not_configured");
    co_return removal;
  }
  // No sheet is opened: the default choice comes back at once, so the flow goes on to add(), which
  // refuses it. An empty optional would mean that the user had closed the sheet.
  QCoro::Task<std::optional<JoinChoice>> chooseJoin(QWidget*) override { co_return JoinChoice{}; }
  QString refusalText(const QString&) const override {
    // One sentence serves every code, and it is looked up on each call, in the localization
    // current at that moment.
    return AppLocalizationScope::instance().current().text(tx::aiCallsLetAiAnswerFailed);
  }

private:
  bool m_present = false;
};

}  // namespace

std::unique_ptr<GroupCallPort> GroupCallPort::ofCallManager(CallManager& calls) {
  return std::make_unique<CallManagerGroupPort>(calls);
}

std::unique_ptr<GroupCallAssistant> GroupCallAssistant::unavailable() { return std::make_unique<UnavailableAssistant>(); }
