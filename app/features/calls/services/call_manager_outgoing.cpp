// Placing a one-to-one call and ending any call: the offer and its resend,
// the connection timeout, the peer connection and what it reports, the
// media guard, the far side's answer and candidates, the routing of signals
// (the call hub, or the LAN while local-only mode holds a LAN session), and
// the teardown.
// These are steps of the parts in call_outgoing.h and call_connection.h.

#include "features/calls/services/call_manager.h"

#include "core/runtime/async.h"
#include "features/calls/services/call_audio_router.h"
#include "features/calls/services/call_manager_internal.h"
#include "features/calls/services/call_stats_poller.h"
#include "core/shared/utils/ordered_json.h"
#include "l10n/keys/call.h"
#include "l10n/keys/comm.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <QJsonArray>
#include <QUuid>

#include <exception>
#include <stdexcept>

#if defined(__GLIBC__)
#include <execinfo.h>
#endif

namespace {

const QString kReason = QStringLiteral("reason");

// The stack of the caller, for the breadcrumb that says who ended a call.
QString stackTrace() {
#if defined(__GLIBC__)
  // Room for 32 frames; a deeper stack is cut at the far end, so the nearest callers are kept.
  void* frames[32];
  const int n = backtrace(frames, 32);
  char** symbols = backtrace_symbols(frames, n);
  if (!symbols) return {};
  QStringList lines;
  // Starts at 1 because frame 0 is this helper itself, which says nothing about who ended the
  // call.
  for (int i = 1; i < n; ++i) lines << QString::fromLocal8Bit(symbols[i]);
  // backtrace_symbols hands back one malloc'd block holding both the array and its strings, so a
  // single free releases everything and the strings must not be freed one by one.
  free(symbols);
  return lines.join(QLatin1Char('\n'));
#else
  return {};
#endif
}

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

// Builds the offer from its arguments alone. sdp, type and callType are present in every payload;
// the other fields are left out when blank, so a reader must take a missing key as "not known". A
// caller name of "  " with aiOnBehalf false, for example, yields no callerName key at all.
QJsonObject CallOutgoing::buildOutgoingOfferPayload(bool aiOnBehalf, const std::optional<QString>& callId,
                                                    const QString& callerAvatarUrl, const QString& callerDeviceId,
                                                    const QString& callerName, const QString& sdp, const QString& type,
                                                    bool video) {
  QJsonObject out{{QStringLiteral("sdp"), sdp},
                  {QStringLiteral("type"), type},
                  {QStringLiteral("callType"), video ? QStringLiteral("video") : QStringLiteral("voice")}};
  if (callId) out.insert(QStringLiteral("callId"), *callId);
  QString name = callerName.trimmed();
  // The marking runs on the trimmed name and before the emptiness check, so what decides whether
  // callerName is sent is the marked name.
  if (aiOnBehalf) name = markAiCallerName(name);
  if (!name.isEmpty()) out.insert(QStringLiteral("callerName"), name);
  if (!callerAvatarUrl.trimmed().isEmpty()) out.insert(QStringLiteral("callerAvatarUrl"), callerAvatarUrl.trimmed());
  if (!callerDeviceId.trimmed().isEmpty()) out.insert(QStringLiteral("callerDeviceId"), callerDeviceId.trimmed());
  if (aiOnBehalf) out.insert(QStringLiteral("callerKind"), QStringLiteral("ai_agent"));
  return out;
}

// Tells a screen share from a camera by two tests. An announced id that matches wins outright.
// Without one, a second stream with video counts as the screen only if no screen is held yet and
// the known camera stream already has video. With camera stream "a" showing video, a new "b" with
// video is the screen; if "a" had only audio, "b" is not, and onRemoteTrack makes it the main
// stream.
bool CallConnection::incomingStreamIsScreen(bool hasScreenStream, const QString& announcedScreenId, bool cameraHasVideo,
                                            const QString& cameraStreamId, bool newHasVideo, const QString& newStreamId) {
  if (!announcedScreenId.isEmpty() && announcedScreenId == newStreamId) return true;
  return !hasScreenStream && !cameraStreamId.isEmpty() && cameraStreamId != newStreamId && cameraHasVideo &&
         newHasVideo;
}

QCoro::Task<> CallOutgoing::startCall(QString peerUserId, bool video, bool aiOnBehalf) {
  // An offer still waiting for the user's reply counts as busy too, though no call is live yet.
  if (isCallLive() || m_pendingOffer) {
    m_host->showMessage(AppLocalizations::of(nullptr).text(tx::callUiAlreadyOnCall));
    co_return;
  }
  m_remoteEnded = false;
  // Each co_await below can outlive the manager. The pointer turns null if that happens, so it is
  // tested before any member is touched again.
  const QPointer<CallManager> self(&manager());
  if (isHalvixAiCallTarget(peerUserId)) {
    const bool opened = co_await m_host->openHalvixAiCall();
    if (self && !opened) m_host->showMessage(AppLocalizations::of(nullptr).text(tx::commCallAiAssistantUnavailable));
    co_return;
  }
  const CallPermission permission = co_await m_host->callPermission(video);
  if (!self) co_return;
  // Voice and video differ here: a voice call stops only on an outright denial, while a video call
  // needs the full grant, so any state between the two lets voice go on and stops video.
  if (permission == CallPermission::denied || (video && permission != CallPermission::granted)) {
    m_host->showMessage(video ? AppLocalizations::of(nullptr).text(tx::callUiCamMicNeededToStartVideo)
                              : AppLocalizations::of(nullptr).text(tx::callUiMicNeededToStart));
    setPhase(CallPhase::idle, QStringLiteral("Permission denied"));
    co_return;
  }
  // A call placed meanwhile (a second tap) is the one that goes on.
  if (isCallLive() || m_pendingOffer) co_return;
  // Numbers this attempt. disposePeer raises the same counter, so a call ended while this
  // coroutine is suspended is noticed at the next check. If this call is 7 and the user hangs up
  // while the microphone opens, the counter reads 8 and the coroutine leaves without touching what
  // came after.
  const quint64 generation = ++m_callGeneration;
  // self is tested first: with the manager destroyed, the counter must not be read. The lambda
  // holds references to locals of this coroutine, so it must not be kept beyond it.
  const auto gone = [&] { return !self || m_callGeneration != generation; };
  try {
    m_peerUserId = peerUserId;
    // Reachability is judged anew for each call. A peer left in this set would get no LAN
    // candidates, since sendIceCandidate skips it.
    m_lanUnreachablePeers.clear();
    m_video = video;
    // The phase holds the call while its media opens: a second start or
    // an offer meanwhile finds it busy.
    m_phase = CallPhase::calling;
    m_status = QStringLiteral("Calling…");
    // The hub and the ICE servers are asked for without holding the call:
    // the offer waits for the hub, the connection for its servers (4 s).
    manager().initialize();
    co_await ensureLocalStream(video);
    if (gone()) co_return;
    co_await createPeerConnection();
    if (gone()) co_return;
    // Comes before createOffer, because an SDP offer describes the media attached to the
    // connection at the moment it is made.
    publishLocalMedia();
    CallAudioRouter::resetForNewCall();
    CallAudioRouter::applyDefaultForCallType(m_video);
    setPhase(CallPhase::calling, QStringLiteral("Calling…"));
    // Runs from before the offer is sent, so the steps that follow count against the same limit as
    // the ringing.
    scheduleConnectionTimeout();
    // Who calls is known before the offer is set: its candidates follow it
    // at once, and must not reach the callee before the offer does.
    const CallerIdentity identity = co_await callerIdentity();
    if (gone()) co_return;
    const QString deviceId = co_await m_host->deviceId();
    if (gone()) co_return;
    WebRtcPeerConnection* pc = m_pc.get();
    const WebRtcSessionDescription offer = co_await pc->createOffer();
    if (gone()) co_return;
    // Setting the local description starts the gathering of candidates, which onLocalCandidate
    // sends as they appear. Any slow step placed between here and the sending of the offer widens
    // the gap in which candidates can overtake it.
    co_await pc->setLocalDescription(offer);
    if (gone()) co_return;
    m_outgoingCallId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QJsonObject payload = buildOutgoingOfferPayload(aiOnBehalf, m_outgoingCallId, identity.avatarUrl, deviceId,
                                                          identity.name, offer.sdp, offer.type, m_video);
    // Stored before the first send, so that an offer lost to a hub drop can be repeated word for
    // word with the same call id. startOfferResend does nothing useful without it.
    m_offerResendPayload = payload;
    m_offerResendTarget = peerUserId;
    try {
      // Two layers of catch: the inner one swallows an error that coalesceHubDrop recognises and
      // lets the call ring on, and rethrows anything else to the outer one, which ends the
      // attempt.
      co_await sendSignal(Signal::offer, peerUserId, payload);
    } catch (const std::exception& e) {
      if (gone()) co_return;
      // A momentary drop of the hub: the resend keeps trying.
      if (!coalesceHubDrop(QString::fromUtf8(e.what()))) throw;
    }
    if (gone()) co_return;
    // Started after a successful send as well. It stops itself once the phase is no longer
    // calling, and an inbound answer stops it sooner.
    startOfferResend();
    notifyListeners();
  } catch (...) {
    // The cleanup runs only if this attempt is still the current one; otherwise it would tear down
    // a newer call. The exception goes on to the awaiting caller in both cases.
    if (!gone()) handleSetupFailure(QStringLiteral("Call failed to start"));
    throw;
  }
}

// Finds the name and picture to put in an offer, trying in turn the label of an active hub scope,
// the remembered identity of the signed-in user, and a fresh profile. A failure in any of these is
// not passed on: the call must not fail for want of a name.
QCoro::Task<CallState::CallerIdentity> CallOutgoing::callerIdentity() {
  const QPointer<CallManager> self(&manager());
  // Copied before the first co_await, so it can still be returned after the manager is gone. With
  // nothing remembered it is an empty identity, and the offer then leaves out name and picture.
  const CallerIdentity cached = m_selfIdentity.value_or(CallerIdentity{});
  try {
    const std::optional<IdentityScope> scope = m_host->activeIdentityScope();
    // A hub label goes out without a picture and is not remembered, so it cannot later stand in
    // for the user's own profile.
    if (scope && scope->kind == IdentityScopeKind::hub && !scope->label.trimmed().isEmpty())
      co_return CallerIdentity{QString(), scope->label.trimmed()};
    const QString signedIn = co_await m_host->signedInUserId();
    const QString userId = signedIn.trimmed();
    if (!self || userId.isEmpty()) co_return cached;
    // The remembered identity counts only for the same user and only if it holds something; an
    // empty one leads to another profile request at the next call.
    if (m_selfIdentityUserId == userId && m_selfIdentity &&
        (!m_selfIdentity->name.isEmpty() || !m_selfIdentity->avatarUrl.isEmpty()))
      co_return cached;
    const UserProfile profile = co_await m_host->profile(userId);
    if (!self) co_return cached;
    // The trim removes the joining space when one half is missing. With both missing, " " becomes
    // empty and the e-mail address takes over below.
    QString name = (profile.firstName.value_or(QString()) + QLatin1Char(' ') + profile.lastName.value_or(QString()))
                       .trimmed();
    if (name.isEmpty()) name = profile.email.value_or(QString()).trimmed();
    const CallerIdentity identity{profile.pictureUrl.value_or(QString()).trimmed(), name};
    m_selfIdentity = identity;
    m_selfIdentityUserId = userId;
    co_return identity;
  } catch (...) {
    // The last identity known goes out instead.
  }
  co_return cached;
}

// Replaces any earlier connection with a new one, clears what belonged to the old one and wires
// the handlers. It adds no media: startCall does that afterwards with publishLocalMedia.
QCoro::Task<> CallConnection::createPeerConnection() {
  const QPointer<CallManager> self(&manager());
  // Awaited before the configuration is read, so the servers taken below are those known after the
  // refresh.
  co_await manager().refreshIceBeforeUse();
  if (!self) co_return;
  PeerConnectionConfiguration config;
  config.iceServers = manager().configuration().value(QLatin1String("iceServers")).toArray();
  if (m_pc) {
    // Disconnected before close(). Otherwise the old connection's "closed" state could reach
    // onMediaClosed and end the call that is just being set up.
    QObject::disconnect(m_pc.get(), nullptr, this, nullptr);
    m_pc->close();
    // Deleted by the event loop and not here, since the old connection may still be further up the
    // stack.
    m_pc.release()->deleteLater();
  }
  m_pc = std::make_unique<WebRtcPeerConnection>(config);
  // The senders belong to the connection just replaced; the new one has none until media is
  // published.
  m_audioSender.clear();
  m_videoSender.clear();
  m_stats->release();
  manager().setQualityStats(std::nullopt);
  m_remoteStreamId.clear();
  m_remoteScreenStreamId.clear();
  WebRtcPeerConnection* pc = m_pc.get();
  QObject::connect(pc, &WebRtcPeerConnection::iceCandidate, this, &CallConnection::onLocalCandidate);
  QObject::connect(pc, &WebRtcPeerConnection::trackAdded, this, &CallConnection::onRemoteTrack);
  QObject::connect(pc, &WebRtcPeerConnection::trackRemoved, this, [this] { refreshMedia(); });
  QObject::connect(pc, &WebRtcPeerConnection::iceConnectionStateChanged, this, &CallConnection::onIceConnectionState);
  QObject::connect(pc, &WebRtcPeerConnection::connectionStateChanged, this, &CallConnection::onConnectionState);
  QObject::connect(pc, &WebRtcPeerConnection::signalingStateChanged, this, &CallConnection::onSignalingState);
  // Announced last, when the handlers are connected and the old streams are forgotten, so
  // listeners meet a connection ready for use.
  Q_EMIT manager().peerConnectionChanged(pc);
}

// Sends each candidate as it is found. An empty peer means that no call owns the connection any
// more, as endCall clears the peer before the teardown.
void CallConnection::onLocalCandidate(const WebRtcIceCandidate& candidate) {
  if (m_peerUserId.isEmpty()) return;
  // Absent values travel as JSON null, not as "" or -1. A line index of 0 is a real value and is
  // sent as 0. handleInboundIce turns an unreadable index back into -1.
  QJsonObject payload{{QStringLiteral("candidate"), candidate.candidate},
                      {QStringLiteral("sdpMid"), candidate.sdpMid.isEmpty() ? QJsonValue() : QJsonValue(candidate.sdpMid)},
                      {QStringLiteral("sdpMLineIndex"),
                       candidate.sdpMLineIndex < 0 ? QJsonValue() : QJsonValue(candidate.sdpMLineIndex)}};
  sendIceCandidate(m_peerUserId, payload);
}

// Sorts a remote track into the main stream or the screen stream by its stream id. A track of a
// stream already known changes neither id and only refreshes the media.
void CallConnection::onRemoteTrack(const WebRtcRemoteTrack& track) {
  // The mute belongs to the call's audio output, so it is applied again whenever an audio track
  // arrives; a track added late would otherwise play while the output is muted.
  if (track.kind == QLatin1String("audio") && m_pc) m_pc->setRemoteAudioMuted(CallAudioRouter::outputMuted());
  if (track.streamId.isEmpty()) {
    // Tracks without a stream gather in the stream "remote_synth".
    m_remoteStreamId = QStringLiteral("remote_synth");
  } else if (track.streamId != m_remoteStreamId && track.streamId != m_remoteScreenStreamId) {
    const std::optional<CallMediaStream> camera = remoteStreamById(m_remoteStreamId);
    const std::optional<CallMediaStream> incoming = remoteStreamById(track.streamId);
    // On the first stream m_remoteStreamId is still empty, so only a matching announcement can
    // make it the screen; without one it becomes the main stream.
    const bool screen = incomingStreamIsScreen(!m_remoteScreenStreamId.isEmpty(), m_announcedScreenStreamId,
                                               camera && !camera->videoTracks.isEmpty(), m_remoteStreamId,
                                               incoming && !incoming->videoTracks.isEmpty(), track.streamId);
    if (screen)
      m_remoteScreenStreamId = track.streamId;
    else
      m_remoteStreamId = track.streamId;
  }
  refreshMedia();
}

void CallConnection::onIceConnectionState(const QString& state) {
  if (state == QLatin1String("connected") || state == QLatin1String("completed")) {
    onMediaConnected();
  } else if (state == QLatin1String("failed")) {
    if (m_remoteEnded) return endFromMediaHandler();
    // The guard is set before recovery starts: if the restart brings nothing, the guard ends the
    // call.
    scheduleDisconnectGuard(guardWhileFailed);
    // A restart planned for later is dropped, because one is requested right away below.
    m_iceRestartTimer.cancel();
    // Remembered so that a renegotiation put off until signalling is stable still restarts ICE;
    // onSignalingState reads it then.
    m_iceRestartPending = true;
    setStatusNotifying(QStringLiteral("Attempting to recover…"));
    manager().requestRenegotiation(true);
  } else if (state == QLatin1String("disconnected")) {
    onMediaDropped(guardWhileDisconnected);
  } else if (state == QLatin1String("closed")) {
    onMediaClosed();
  }
}

void CallConnection::onConnectionState(const QString& state) {
  if (state == QLatin1String("connected")) {
    onMediaConnected();
  } else if (state == QLatin1String("failed") || state == QLatin1String("disconnected")) {
    onMediaDropped(state == QLatin1String("failed") ? guardWhileFailed : guardWhileDisconnected);
  } else if (state == QLatin1String("closed")) {
    onMediaClosed();
  }
}

// A path that went down gets a guard and a restart unless the far side already ended the call.
void CallConnection::onMediaDropped(Millis guard) {
  // After the far side has ended the call a lost path is expected, so the call ends here instead
  // of trying to reconnect.
  if (m_remoteEnded) return endFromMediaHandler();
  scheduleDisconnectGuard(guard);
  manager().scheduleIceRestart();
  setStatusNotifying(CallManagerText::reconnecting);
}

void CallConnection::onMediaClosed() {
  // A closed connection does not come back, so the guard and the planned restart go before the end
  // is requested.
  m_disconnectGuard.cancel();
  manager().cancelIceRestartTimer();
  endFromMediaHandler();
}

// Takes up a renegotiation that had to wait. It goes ahead only when signalling is stable and no
// other renegotiation is running.
void CallConnection::onSignalingState(const QString& state) {
  if (state != QLatin1String("stable") || !m_renegotiationPending || m_renegotiating) return;
  // Read and cleared before the request, since the request may set the flags again; clearing them
  // afterwards would lose that.
  const bool restart = m_iceRestartPending;
  m_renegotiationPending = false;
  m_iceRestartPending = false;
  manager().requestRenegotiation(restart);
}

// ICE and the connection both report it; once is enough.
void CallConnection::onMediaConnected() {
  // The timers are cancelled ahead of the early returns, so that even a repeated report disarms a
  // guard set in between.
  m_disconnectGuard.cancel();
  manager().cancelIceRestartTimer();
  m_connectionTimer.cancel();
  // The status is compared as well as the phase: after "reconnecting" the call is still inCall,
  // and this report must bring "Connected" back.
  if (m_phase == CallPhase::inCall && m_status == QLatin1String("Connected")) return;
  if (!isCallLive()) return;
  setPhase(CallPhase::inCall, QStringLiteral("Connected"));
  // A recovered call keeps its running clock, so its duration does not begin again at zero.
  if (!m_durationTimer.isActive()) startDurationClock();
}

void CallConnection::endFromMediaHandler() {
  if (m_phase == CallPhase::idle) return;
  // Set here because endCall, given no status and remote true, writes none of its own.
  m_status = CallManagerText::callEnded;
  // remote true keeps endCall from sending a hang-up. The call is not awaited, as this runs inside
  // a signal handler of the connection.
  fireAndForget(manager().endCall(std::nullopt, true, true), QStringLiteral("call.media_end"));
}

void CallConnection::scheduleConnectionTimeout() {
  m_connectionTimer = Clock::instance().startTimer(connectionTimeout, false, this, [this] {
    m_connectionTimer = ClockTimer();
    // The timer may fire after the call has moved on; only a call still being set up is ended by
    // it.
    if (m_phase != CallPhase::calling && m_phase != CallPhase::connecting) return;
    fireAndForget(manager().endCall(QStringLiteral("No answer"), false, false), QStringLiteral("call.no_answer"));
  });
}

void CallConnection::scheduleDisconnectGuard(Millis timeout) {
  m_disconnectGuard = Clock::instance().startTimer(timeout, false, this, [this] {
    // Drops the handle of the timer that has fired, so that a later cancel does not act on it.
    m_disconnectGuard = ClockTimer();
    if (!isCallLive()) return;
    // With a group transport and no one-to-one connection there is nothing for this guard to
    // watch.
    if (m_groupTransport && !m_pc) return;
    if (m_pc) {
      // The live state is asked again, since the path may have recovered during the wait. Either
      // report, ICE or connection, is enough to keep the call; with no connection at all the call
      // ends.
      const QString ice = m_pc->iceConnectionState();
      if (ice == QLatin1String("connected") || ice == QLatin1String("completed") ||
          m_pc->connectionState() == QLatin1String("connected"))
        return;
    }
    m_status = CallManagerText::callEnded;
    fireAndForget(manager().endCall(std::nullopt, false, true), QStringLiteral("call.media_guard"));
  });
}

void CallOutgoing::startOfferResend() {
  m_offerResendTimer.cancel();
  m_offerResendTicks = 0;
  m_offerResendTimer = Clock::instance().startTimer(offerResendEvery, true, this, [this] {
    ++m_offerResendTicks;
    // The tick count is raised before this test, so with a limit of 3 the offer is repeated at
    // ticks 1, 2 and 3, and tick 4 stops the timer. The payload test also protects the dereference
    // below.
    if (!m_offerResendPayload || m_phase != CallPhase::calling || m_offerResendTicks > offerResendLimit) {
      m_offerResendTimer.cancel();
      return;
    }
    ++m_offerResends;
    const QPointer<CallManager> self(&manager());
    // The coroutine lambda captures nothing and takes its values as parameters. Parameters are
    // copied into the coroutine's frame, while captures would die with the temporary lambda at the
    // first suspension.
    fireAndForget(
        [](QPointer<CallManager> self, QString target, QJsonObject payload) -> QCoro::Task<> {
          try {
            co_await self->sendSignal(Signal::offer, target, payload);
          } catch (const std::exception& e) {
            // A resend that does not get through is tried again at the next tick.
            if (self) self->coalesceHubDrop(QString::fromUtf8(e.what()));
          }
        }(self, m_offerResendTarget, *m_offerResendPayload),
        QStringLiteral("call.offer_resend"));
  });
}

// Forgets the payload along with the timer, so a tick that still arrives finds nothing to send.
void CallOutgoing::stopOfferResend() {
  m_offerResendTimer.cancel();
  m_offerResendPayload.reset();
}

// Checks an answer in order: complete, not too large, not meant for the group, and from the peer
// being called. An answer that fails the last test is dropped silently.
void CallOutgoing::handleInboundAnswer(const QString& from, const QJsonObject& payload) {
  const QJsonValue type = payload.value(QLatin1String("type"));
  const QJsonValue sdp = payload.value(QLatin1String("sdp"));
  if (type.isUndefined() || type.isNull() || sdp.isUndefined() || sdp.isNull()) return;
  // Measured before the text is handed to any parser or to the group.
  if (WebRtcPeerConnection::descriptionTooLarge(CallJson::text(sdp))) {
    breadcrumb(QStringLiteral("refused an oversized answer from=") + from, QStringLiteral("warning"));
    return;
  }
  if (manager().routeGroupSignal(QStringLiteral("answer"), from, payload)) return;
  if (from != m_peerUserId || !m_pc) return;
  // The order is sdp, then type, while WebRtcSessionDescription takes type first. Both are
  // strings, so the compiler would not notice a swap.
  fireAndForget(applyInboundAnswer(from, CallJson::text(sdp), CallJson::text(type)), QStringLiteral("call.answer"));
}

// Expects m_pc to be set, which handleInboundAnswer has just checked.
QCoro::Task<> CallOutgoing::applyInboundAnswer(QString from, QString sdp, QString type) {
  const QPointer<CallManager> self(&manager());
  const QString state = m_pc->signalingState();
  // Only a connection waiting on its own offer can take an answer. Since the offer is repeated,
  // the callee may well answer more than once.
  if (state != QLatin1String("have-local-offer")) {
    // A second copy of an answer already applied.
    stopOfferResend();
    co_return;
  }
  const quint64 generation = m_callGeneration;
  bool applied = false;
  try {
    const WebRtcSessionDescription answer{type, sdp};
    co_await m_pc->setRemoteDescription(answer);
    applied = true;
  } catch (...) {
    // The call waits for its connection timeout.
  }
  // Without this check, an answer to a call ended during the await would stop the resend of the
  // next one.
  if (!self || generation != m_callGeneration) co_return;
  // Stops in both cases: the callee has evidently received the offer, even if its answer could not
  // be applied.
  stopOfferResend();
  if (applied) {
    // Possible only now: handleInboundIce keeps storing this peer's candidates until the
    // connection has a remote description.
    applyEarlyCandidates();
    m_status = QStringLiteral("Remote answered");
  }
  notifyListeners();
}

// Routes a candidate to the group, to the waiting list or to the connection. Those for the current
// call are applied only once its remote description is set.
void CallConnection::handleInboundIce(const QString& from, const QJsonObject& payload) {
  const QString candidate = CallJson::text(payload.value(QLatin1String("candidate")));
  if (candidate.isEmpty()) return;
  if (manager().routeGroupSignal(QStringLiteral("ice"), from, payload)) return;
  // A caller's candidates come while its offer rings, a callee's may pass
  // its answer: they wait for the description they belong to.
  // Over the LAN each signal is a request of its own: a caller's first
  // candidates can come before its offer.
  const bool beforeOffer = !isCallLive() && !m_pendingOffer;
  // The peer of the ringing offer is not yet m_peerUserId, so its candidates would otherwise be
  // dropped as a stranger's.
  const bool ringingCaller = m_pendingOffer && m_pendingOffer->from == from && m_peerUserId != from;
  const bool beforeDescription = from == m_peerUserId && (!m_pc || !m_pc->hasRemoteDescription());
  if (beforeOffer || ringingCaller || beforeDescription) {
    // Bounds what can pile up before a call exists, when the sender is not yet checked: the 65th
    // candidate and later ones are dropped. applyEarlyCandidates sorts out the senders.
    if (m_earlyCandidates.size() < 64) m_earlyCandidates.push_back({from, payload});
    return;
  }
  if (from != m_peerUserId || !m_pc) return;
  // Two spellings of the key are accepted; the one with the capital L goes first if both are
  // present.
  const QJsonValue mlineValue = payload.contains(QLatin1String("sdpMLineIndex"))
                                    ? payload.value(QLatin1String("sdpMLineIndex"))
                                    : payload.value(QLatin1String("sdpMlineIndex"));
  bool ok = false;
  const int mline = CallJson::text(mlineValue).toInt(&ok);
  // An index that is missing or not a number becomes -1, leaving sdpMid to name the media section.
  WebRtcIceCandidate ice{candidate, CallJson::text(payload.value(QLatin1String("sdpMid"))), ok ? mline : -1};
  try {
    m_pc->addIceCandidate(ice);
  } catch (...) {
    // A candidate the connection cannot use changes nothing.
  }
}

void CallConnection::applyEarlyCandidates() {
  // The list is emptied before the loop because handleInboundIce may append to it again, which
  // would invalidate the iteration. Candidates from other peers are discarded with it.
  std::vector<EarlyCandidate> early = std::exchange(m_earlyCandidates, {});
  for (const EarlyCandidate& c : early)
    if (c.from == m_peerUserId) handleInboundIce(c.from, c.payload);
}

// For signals whose loss must not disturb the caller. The values are copied into the coroutine, so
// the caller may clear its own fields straight after, as endCall does with the peer.
void CallSignalling::sendSignalUnawaited(Signal signal, const QString& peer, const QJsonObject& payload,
                                         const QString& what) {
  const QPointer<CallManager> self(&manager());
  fireAndForget(
      [](QPointer<CallManager> self, Signal signal, QString to, QJsonObject payload) -> QCoro::Task<> {
        try {
          if (self) co_await self->sendSignal(signal, to, payload);
        } catch (...) {
          // Nothing waits for it: the far side's own timeouts and guards cover a loss.
        }
      }(self, signal, peer, payload),
      what);
}

// Picks the route once, at the start: LAN if a session is held, otherwise the hub. A LAN failure
// is not retried over the hub here; errors go to the caller. ICE candidates take their own path
// through sendIceCandidate.
QCoro::Task<> CallSignalling::sendSignal(Signal signal, QString peer, QJsonObject payload) {
  if (QPointer<LanCallSignaling> lan = m_lan) {
    const OrderedJson body = OrderedJsonIo::fromQJson(payload);
    switch (signal) {
      case Signal::offer:
        co_await lan->sendOffer(peer, body);
        break;
      case Signal::answer:
        co_await lan->sendAnswer(peer, body);
        break;
      case Signal::hangUp:
        co_await lan->sendHangUp(peer, body);
        break;
      case Signal::decline:
        co_await lan->sendDecline(peer, body);
        break;
    }
    co_return;
  }
  switch (signal) {
    case Signal::offer:
      co_await m_signaling->sendOffer(peer, payload);
      break;
    case Signal::answer:
      co_await m_signaling->sendAnswer(peer, payload);
      break;
    case Signal::hangUp:
      co_await m_signaling->sendHangUp(peer, payload);
      break;
    case Signal::decline:
      co_await m_signaling->sendDecline(peer, payload);
      break;
  }
}

void CallSignalling::sendIceCandidate(const QString& peer, const QJsonObject& payload) {
  // Spares a peer already found unreachable a failing request for each further candidate. The set
  // counts only while the LAN is in use.
  if (m_lan && m_lanUnreachablePeers.contains(peer)) return;
  fireAndForget(sendIceCandidateTask(peer, payload), QStringLiteral("call.ice_send"));
}

QCoro::Task<> CallSignalling::sendIceCandidateTask(QString peer, QJsonObject payload) {
  const QPointer<CallManager> self(&manager());
  if (QPointer<LanCallSignaling> lan = m_lan) {
    // A flag, because C++ does not allow co_await inside a catch handler and the reaction below
    // has to wait.
    bool unreachable = false;
    try {
      co_await lan->sendIceCandidate(peer, OrderedJsonIo::fromQJson(payload));
    } catch (const LanPeerUnreachable&) {
      unreachable = true;
    } catch (...) {
      // Another LAN failure: the next candidate may get through.
    }
    // Several candidates may be under way at once. If three fail together, the first enters the
    // peer in the set and reacts; the other two find it there and stop.
    if (!self || !unreachable || self->m_lanUnreachablePeers.contains(peer)) co_return;
    // Entered before the await, so that failures arriving meanwhile already see it.
    self->m_lanUnreachablePeers.insert(peer);
    co_await self->handleLanPeerUnreachable();
    co_return;
  }
  try {
    co_await m_signaling->sendIceCandidate(peer, payload);
  } catch (const std::exception& e) {
    if (self) self->coalesceHubDrop(QString::fromUtf8(e.what()));
  }
}

// The common end of one-to-one and group calls. graceful and remote decide what the far side
// hears: a hang-up goes out only for a graceful end on this side with a known peer. The caller's
// status is set first, and a remote end keeps it.
QCoro::Task<> CallOutgoing::endCall(std::optional<QString> endStatus, bool graceful, bool remote) {
  if (endStatus) m_status = endStatus;
  // Noted now, because disposeGroup below may take away the transport it is judged by.
  const bool group = m_groupTransport != nullptr;
  const bool sendsHangUp = !remote && graceful && !m_peerUserId.isEmpty();
  breadcrumb(QStringLiteral("endCall remote=") + boolText(remote) + QStringLiteral(" graceful=") + boolText(graceful) +
                 QStringLiteral(" phase=") + callPhaseName(m_phase) + QStringLiteral(" peer=") + m_peerUserId +
                 QStringLiteral(" callId=") + activeCallId().value_or(QString()) + QStringLiteral(" group=") +
                 boolText(group) + QStringLiteral(" sendsHangUp=") + boolText(sendsHangUp),
             QStringLiteral("info"), QVariantMap{{QStringLiteral("stack"), stackTrace()}});
  if (!group) {
    if (sendsHangUp) {
      // The teardown does not wait for it: an unreachable peer or hub must
      // not hold the call up.
      sendSignalUnawaited(Signal::hangUp, m_peerUserId, QJsonObject{{kReason, QStringLiteral("hangup")}},
                          QStringLiteral("call.hangup"));
    }
    // Cleared after the hang-up has taken its copy and before the teardown, so a late local
    // candidate finds no peer to go to.
    m_peerUserId.clear();
    // Must come before the ids are reset, while the ended call can still be named.
    rememberEndedCall(activeCallId());
    m_pendingOffer.reset();
    m_pendingOfferTimer.cancel();
    stopOfferResend();
    m_incomingCallId.reset();
    m_outgoingCallId.reset();
    commonTeardown();
    if (!remote) {
      m_status = CallManagerText::callEnded;
      notifyListeners();
    }
  } else {
    // The room is left; the others learn it from the room, not by a hang-up.
    manager().disposeGroup();
    m_peerUserId.clear();
    stopOfferResend();
    // The one-to-one call it grew from, if any, is over too.
    rememberEndedCall(activeCallId());
    m_incomingCallId.reset();
    m_outgoingCallId.reset();
    commonTeardown();
    if (!remote) {
      m_status = endStatus.value_or(CallManagerText::callEnded);
      notifyListeners();
    }
  }
  m_host->clearActivePayload();
  co_return;
}

// What every end shares: the clocks, the alert, the guards, then idle, and
// the media last.
void CallOutgoing::commonTeardown() {
  stopDurationClock();
  manager().stopIncomingAlert();
  m_disconnectGuard.cancel();
  m_connectionTimer.cancel();
  CallAudioRouter::stopOutputDeviceWatch();
  // Idle is set before the media is closed: endFromMediaHandler returns at once when idle, so a
  // report raised by the closing cannot start a second end.
  setPhase(CallPhase::idle);
  disposePeer();
}

// Returns the connection, the media and every per-call flag to the state of no call. It leaves the
// phase, the peer and the call ids to its callers, which clear them themselves.
void CallConnection::disposePeer() {
  // Raised first, so that coroutines suspended in startCall or applyInboundAnswer see that their
  // call is over when they resume.
  ++m_callGeneration;
  closePeerConnection();
  m_disconnectGuard.cancel();
  manager().cancelIceRestartTimer();
  m_renegotiationPending = false;
  m_iceRestartPending = false;
  m_renegotiating = false;
  m_offerUndelivered = false;
  m_crossedOffer.reset();
  // Candidates kept for this call must not be applied to the next one with the same peer.
  m_earlyCandidates.clear();
  stopLocalStream();
  m_announcedScreenStreamId.clear();
  m_micMuted = false;
  m_cameraOff = false;
  m_onHold = false;
  m_remoteScreenSharing = false;
  m_remoteVideoPaused = false;
  m_remoteMultiCam.clear();
  m_selfViewMain.setValue(false);
  m_lastRemoteSdp.reset();
  m_host->resetRemoteControl();
  m_connectedAt.reset();
  m_durationSeconds = 0;
  refreshMedia();
  // Listeners are told last, so they never read a half-cleared call.
  notifyListeners();
}

// Gives up the one-to-one connection while the call goes on. The generation, the local stream and
// the mute flags stay as they are, unlike in disposePeer, and a screen share is kept for the room.
void CallConnection::disposePeerConnectionOnly() {
  m_disconnectGuard.cancel();
  m_connectionTimer.cancel();
  manager().cancelIceRestartTimer();
  closePeerConnection(true);
  refreshMedia();
}

void CallConnection::closePeerConnection(bool keepShare) {
  if (keepShare)
    manager().m_screenShare.keepForRoom();
  else
    manager().m_screenShare.stopForCleanup();
  manager().m_extraCameras.reset();
  if (m_pc) {
    // As the handlers are cut off first, close() cannot report "closed" back and end a call that
    // is meant to continue.
    QObject::disconnect(m_pc.get(), nullptr, this, nullptr);
    m_pc->close();
    // It may be the one whose signal brought us here.
    m_pc.release()->deleteLater();
    // Sent only if there was a connection, and after m_pc has let go of it, so listeners that look
    // find none.
    Q_EMIT manager().peerConnectionChanged(nullptr);
  }
  m_audioSender.clear();
  m_videoSender.clear();
  m_stats->release();
  manager().setQualityStats(std::nullopt);
  m_remoteStreamId.clear();
  m_remoteScreenStreamId.clear();
}

// The way out for a call that failed while being set up. It sends no signal to the peer and does
// not enter the call id among the ended ones.
void CallOutgoing::handleSetupFailure(const QString& status) {
  m_status = status;
  manager().disposeGroup();
  // Also raises the generation, which makes the failed attempt itself count as gone from here on.
  disposePeer();
  m_peerUserId.clear();
  manager().stopIncomingAlert();
  m_disconnectGuard.cancel();
  m_connectionTimer.cancel();
  CallAudioRouter::stopOutputDeviceWatch();
  stopOfferResend();
  m_outgoingCallId.reset();
  setPhase(CallPhase::idle);
  m_host->clearActivePayload();
}

void CallOutgoing::rememberEndedCall(const std::optional<QString>& callId) {
  // An id already known is not moved to the end, so it keeps its age and leaves in its original
  // turn.
  if (!callId || callId->isEmpty() || m_endedCallIdSet.contains(*callId)) return;
  // The list keeps the order of arrival and the set answers the lookups; both must change
  // together. Once the list holds more than endedCallMemory ids, the oldest leaves both.
  m_endedCallIds.append(*callId);
  m_endedCallIdSet.insert(*callId);
  while (m_endedCallIds.size() > endedCallMemory) m_endedCallIdSet.remove(m_endedCallIds.takeFirst());
}
