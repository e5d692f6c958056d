// The one-to-one calls of the manager (call_manager.h): placing one,
// answering and declining, the 60 s ringing timeout and the missed call, a
// call handled elsewhere, the end of a call, and the stickers of a live call.

#include "features/calls/services/call_manager.h"

#include "core/runtime/async.h"
#include "core/shared/models/user_profile.h"
#include "features/calls/services/call_ai_target.h"
#include "features/calls/services/call_controls.h"
#include "features/calls/services/call_link.h"
#include "features/calls/services/call_local_media.h"
#include "features/calls/services/call_progress.h"
#include "l10n/keys/call.h"
#include "l10n/keys/comm.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <QPointer>

#include <exception>

#if defined(__GLIBC__)
#include <execinfo.h>
#endif

namespace {

// The stack of the caller, for the breadcrumb that says who ended a call.
QString stackTrace() {
#if defined(__GLIBC__)
  void* frames[32];
  const int n = backtrace(frames, 32);
  char** symbols = backtrace_symbols(frames, n);
  if (!symbols) return {};
  QStringList lines;
  for (int i = 1; i < n; ++i) lines << QString::fromLocal8Bit(symbols[i]);
  free(symbols);
  return lines.join(QLatin1Char('\n'));
#else
  return {};
#endif
}

}  // namespace

// --- placing

QCoro::Task<> CallManager::startCall(QString peerUserId, bool video, bool aiOnBehalf) {
  if (isCallLive() || hasPendingIncomingOffer()) {
    m_host->showMessage(AppLocalizations::of(nullptr).text(tx::callUiAlreadyOnCall));
    co_return;
  }
  const QPointer<CallManager> self(this);
  if (AiCallTarget::matches(peerUserId)) {
    const bool opened = co_await m_host->openHalvixAiCall();
    if (self && !opened) m_host->showMessage(AppLocalizations::of(nullptr).text(tx::commCallAiAssistantUnavailable));
    co_return;
  }
  const CallPermission permission = co_await m_host->callPermission(video);
  if (!self) co_return;
  if (permission == CallPermission::denied || (video && permission != CallPermission::granted)) {
    m_host->showMessage(video ? AppLocalizations::of(nullptr).text(tx::callUiCamMicNeededToStartVideo)
                              : AppLocalizations::of(nullptr).text(tx::callUiMicNeededToStart));
    m_status = QStringLiteral("Permission denied");
    notifyListeners();
    co_return;
  }
  // A call placed meanwhile (a second tap) is the one that goes on.
  if (isCallLive() || hasPendingIncomingOffer()) co_return;
  m_hub->forgetUnreachablePeers();
  // The call holds the phase while its media opens: a second start or an
  // offer meanwhile finds it busy.
  // Someone no offer or page has named yet (a call from a link, a second
  // device's first call to them) is titled with the name their profile gives
  // as soon as it answers, not with their id.
  if (!m_labels.labelFor(peerUserId)) {
    fireAndForget(
        [](QPointer<CallManager> manager, QString id) -> QCoro::Task<> {
          if (!manager) co_return;
          UserProfile person;
          try {
            person = co_await manager->host().profile(id);
          } catch (...) {
            // The title keeps what it has.
            co_return;
          }
          if (!manager) co_return;
          const QString name =
              (person.firstName.value_or(QString()) + u' ' + person.lastName.value_or(QString())).trimmed();
          if (name.isEmpty() || manager->labels().labelFor(id)) co_return;
          manager->labels().registerLabel(id, name);
          manager->notifyListeners();
        }(QPointer<CallManager>(this), peerUserId),
        QStringLiteral("call.peer_name"));
  }
  Call& call = openCall(CallPhase::calling, std::move(peerUserId), video);
  m_status = QStringLiteral("Calling…");
  co_await call.place(aiOnBehalf);
}

// --- making

Call& CallManager::openCall(CallPhase phase, QString peerUserId, bool video) {
  m_call = std::make_unique<Call>(*this, static_cast<CallDelegate&>(*this), phase, std::move(peerUserId), video);
  return *m_call;
}

Call& CallManager::openRingingCall(std::optional<PendingCallOffer> offer) {
  m_call = std::make_unique<Call>(*this, static_cast<CallDelegate&>(*this), std::move(offer));
  return *m_call;
}

GroupCall& CallManager::openGroupCall(CallPhase phase, bool video) {
  m_group = std::make_unique<GroupCall>(*this, static_cast<CallDelegate&>(*this), phase, video);
  return *m_group;
}

void CallManager::moveCallIntoRoom(GroupCall& room) {
  if (!m_call) return;
  room.adopt(*m_call);
  m_call.reset();
}

// --- ending

void CallManager::finishCall() {
  std::unique_ptr<Call> call = std::move(m_call);
  if (!call) return;
  const CallMediaState before = call->media();
  m_ringing.stopAlert();
  m_ringing.dropEarlyCandidates();
  // Its audio route and remote control go with it.
  call.reset();
  m_background.followMedia(before, CallMediaState{});
}

void CallManager::finishGroupCall() {
  std::unique_ptr<GroupCall> group = std::move(m_group);
  if (!group) return;
  const CallMediaState before = group->media();
  m_ringing.stopAlert();
  group.reset();
  m_background.followMedia(before, CallMediaState{});
}

void CallManager::callFailed(const QString& status) {
  m_status = status;
  // A ringing offer rings on, silently, in a call of its own.
  const std::optional<PendingCallOffer> offer = m_call ? m_call->pendingOffer() : std::nullopt;
  const std::optional<QString> incoming = m_call ? m_call->incomingCallId() : std::nullopt;
  finishGroupCall();
  finishCall();
  if (offer) openRingingCall(offer).setCallIds(std::nullopt, incoming);
  notifyListeners();
  m_host->clearActivePayload();
}

void CallManager::callEnded(std::optional<QString> status, bool graceful, bool remote) {
  fireAndForget(endCall(std::move(status), graceful, remote), QStringLiteral("call.ended"));
}

QCoro::Task<> CallManager::endCall(std::optional<QString> endStatus, bool graceful, bool remote) {
  if (endStatus) m_status = endStatus;
  const bool group = m_group && m_group->transport();
  const QString peer = peerUserId();
  const bool sendsHangUp = !remote && graceful && !peer.isEmpty();
  // A ringing invite beside the one-to-one call is not what ends here.
  std::optional<QString> callId;
  if (group)
    callId = m_group->activeCallId();
  else if (m_call)
    callId = m_call->activeCallId();
  breadcrumb(QStringLiteral("endCall remote=") + callFlagText(remote) + QStringLiteral(" graceful=") + callFlagText(graceful) +
                 QStringLiteral(" phase=") + callPhaseName(phase()) + QStringLiteral(" peer=") + peer +
                 QStringLiteral(" callId=") + callId.value_or(QString()) + QStringLiteral(" group=") + callFlagText(group) +
                 QStringLiteral(" sendsHangUp=") + callFlagText(sendsHangUp),
             QStringLiteral("info"), QVariantMap{{QStringLiteral("stack"), stackTrace()}});
  // The room is left; the others learn it from the room, not by a hang-up.
  if (!group && sendsHangUp) m_call->hangUp(QStringLiteral("hangup"));
  m_ringing.rememberEnded(callId);
  m_ringing.stopTimeout();
  if (group) finishGroupCall();
  finishCall();
  if (m_group && m_group->phase() != CallPhase::idle && !m_group->transport())
    m_group->progress().setPhase(CallPhase::idle);
  notifyListeners();
  if (!remote) {
    m_status = group ? endStatus.value_or(CallText::callEnded) : CallText::callEnded;
    notifyListeners();
  }
  m_host->clearActivePayload();
  co_return;
}

QCoro::Task<> CallManager::acceptCall(bool video) {
  if (!m_call || !m_call->pendingOffer()) co_return;
  Call* call = m_call.get();
  co_await call->answer(video);
}

QCoro::Task<> CallManager::declineCall() {
  if (!pendingOffer()) co_return;
  const PendingCallOffer offer = *pendingOffer();
  const std::optional<QString> callId = m_call->incomingCallId();
  // The ringing stops at once, whether or not the caller can be told.
  m_ringing.rememberEnded(callId);
  m_ringing.markWithdrawn(offer);
  m_ringing.stopTimeout();
  m_status = QStringLiteral("Call declined");
  if (m_call->isLive()) {
    m_call->setPendingOffer(std::nullopt);
    m_call->setCallIds(m_call->outgoingCallId(), std::nullopt);
    m_ringing.stopAlert();
  } else {
    finishCall();
  }
  m_host->clearActivePayload();
  notifyListeners();
  QJsonObject payload{{QStringLiteral("reason"), QStringLiteral("declined")}};
  if (callId) payload.insert(QStringLiteral("callId"), *callId);
  co_await m_hub->send(CallHubLink::Signal::decline, offer.from, payload);
}

QCoro::Task<> CallManager::endCallById(QString callId, QString action) {
  if (callId.isEmpty()) co_return;
  const QPointer<CallManager> self(this);
  m_ringing.rememberEnded(callId);
  const CallControls* current = controls();
  const std::optional<QString> active = current ? current->activeCallId() : std::nullopt;
  const bool isActive = active.value_or(QString()) == callId;
  const bool pending = pendingOffer() && m_call->incomingCallId().value_or(QString()) == callId;
  if (isActive || pending) {
    if (pendingOffer() && pendingOffer()->callId == callId) {
      m_ringing.markWithdrawn(*pendingOffer());
      m_call->setPendingOffer(std::nullopt);
      m_ringing.stopTimeout();
    }
    co_await endCall(std::nullopt, false, true);
    if (!self) co_return;
    const auto endedAs = [this](const QString& status) {
      m_status = status;
      notifyListeners();
    };
    if (action == QLatin1String("declined"))
      endedAs(QStringLiteral("Declined on another device"));
    else if (action == QLatin1String("answered"))
      endedAs(QStringLiteral("Answered on another device"));
    else if (action == QLatin1String("ended"))
      endedAs(CallText::callEnded);
  }
  notifyListeners();
}
