/*
 * Runs a two-party call from offer to answer, with its controls, the peer's state messages and the
 * hand-over of its media to a room. Placing and answering are coroutines that prepare local media,
 * open the link, publish the tracks and then exchange descriptions through the manager's hub.
 * Other code can change or destroy the call while they wait, so both look again before they go on.
 * What the screens read is one media snapshot, rebuilt from the parts by refreshMedia, which tells
 * the delegate and the manager's listeners when it differs. Code that changes a part calls
 * refreshMedia afterwards, or the screens keep the old picture.
 */
#include "features/calls/services/call.h"

#include "core/runtime/async.h"
#include "features/calls/services/call_audio_router.h"
#include "features/calls/services/call_extra_cameras.h"
#include "features/calls/services/call_hub_link.h"
#include "features/calls/services/call_link.h"
#include "features/calls/services/call_local_media.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_media_owner.h"
#include "features/calls/services/call_owner.h"
#include "features/calls/services/call_progress.h"
#include "features/calls/services/call_remote_control.h"
#include "features/calls/services/call_renegotiation.h"
#include "features/calls/services/call_screen_share.h"
#include "features/calls/services/call_stats_poller.h"
#include "l10n/keys/call.h"
#include "platform/webrtc/capture_device_provider.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <QPointer>
#include <QUuid>

#include <exception>
#include <stdexcept>

// What the screen share and the extra cameras see of the call.
class Call::MediaOwner final : public CallMediaOwner {
public:
  // Only the reference is stored. The constructor of Call builds this object while other parts of
  // the call do not exist yet, so nothing may be read through it here.
  explicit MediaOwner(Call& call) : m_call(call) {}
  QObject* lifetime() override { return &m_call; }
  bool isLive() const override { return m_call.isLive(); }
  bool reconnecting() const override { return m_call.link().isReconnecting(); }
  bool isVideo() const override { return m_call.isVideo(); }
  WebRtcPeerConnection* peerConnection() const override { return m_call.link().connection(); }
  QString videoSenderId() const override { return m_call.link().videoSender(); }
  // A call between two people runs over its peer connection, so users of this interface must cope
  // with a null transport.
  GroupCallTransport* transport() const override { return nullptr; }
  CallLocalMedia& localMedia() override { return m_call.localMedia(); }
  bool sharingScreen() const override { return m_call.screenShare().sharing(); }
  CallStatsPoller& stats() override { return m_call.stats(); }
  CallManagerHost& host() override { return m_call.manager().host(); }
  QCoro::Task<> renegotiate() override { return m_call.renegotiation().renegotiate(false); }
  void showStatus(const QString& status) override { m_call.delegate().setStatusNotifying(status); }
  void mediaChanged() override { m_call.refreshMedia(); }
  void notify() override { m_call.manager().notifyListeners(); }
  QCoro::Task<QString> selfUserId() override { return m_call.delegate().self().userId(); }
  std::optional<QString> activeCallId() const override { return m_call.activeCallId(); }
  QCoro::Task<> broadcast(QJsonObject payload) override { return m_call.broadcast(std::move(payload)); }

private:
  Call& m_call;
};

// The parts depend on each other: the poller reads the link's sources, the progress takes the
// poller and the audio route, the share and the cameras take the owner. Members are built in the
// order the class declares them, not in the order of this list, so moving a declaration can
// dereference an empty pointer.
Call::Call(CallManager& manager, CallDelegate& delegate)
    : m_manager(manager),
      m_delegate(delegate),
      m_audio(std::make_unique<CallAudioRoute>()),
      m_remoteControl(std::make_unique<CallRemoteControl>(manager.host())),
      m_owner(std::make_unique<MediaOwner>(*this)),
      m_localMedia(std::make_unique<CallLocalMedia>(manager.host())),
      m_link(std::make_unique<CallLink>(*this)),
      m_renegotiation(std::make_unique<CallRenegotiation>(*this)),
      m_stats(std::make_unique<CallStatsPoller>(m_link->statsSources())),
      m_progress(std::make_unique<CallProgress>(manager, delegate, *m_stats, *m_audio, *this)),
      m_screenShare(std::make_unique<CallScreenShare>(*m_owner)),
      m_cameras(std::make_unique<CallExtraCameras>(*m_owner, manager.devices().cameraInputs())) {
  // The link's grade reaches the screens as it changes.
  QObject::connect(m_stats.get(), &CallStatsPoller::qualityChanged, this,
                   [this](CallQuality grade) { setQualityStats(CallQualityStats{grade}); });
  // The floating picture reads the swap too.
  QObject::connect(&m_selfViewMain, &ChangeNotifier::changed, this, [this] { m_manager.notifyListeners(); });
}

// The delegated constructor has finished before this body runs, so every part exists. Peer and
// video are set directly rather than through setState, so no remote control is ended.
Call::Call(CallManager& manager, CallDelegate& delegate, CallPhase phase, QString peerUserId, bool video)
    : Call(manager, delegate) {
  m_progress->holdPhase(phase);
  m_peer = std::move(peerUserId);
  m_video = video;
}

// Goes through setPendingOffer so that the offer's call id is taken over as well.
Call::Call(CallManager& manager, CallDelegate& delegate, std::optional<PendingCallOffer> offer)
    : Call(manager, delegate) {
  setPendingOffer(std::move(offer));
}

// Defined here because MediaOwner is complete only in this file, and a unique_ptr needs the
// complete type to delete it.
Call::~Call() = default;

// The sdp, type and callType are present in each payload; the other fields are left out when
// blank, so a reader must accept their absence. With video false, no call id and an avatar of two
// spaces, the result holds the sdp, the type and callType "voice", plus a name if there is one.
QJsonObject Call::buildOfferPayload(bool aiOnBehalf, const std::optional<QString>& callId,
                                    const QString& callerAvatarUrl, const QString& callerDeviceId,
                                    const QString& callerName, const QString& sdp, const QString& type, bool video) {
  QJsonObject out{{QStringLiteral("sdp"), sdp},
                  {QStringLiteral("type"), type},
                  {QStringLiteral("callType"), video ? QStringLiteral("video") : QStringLiteral("voice")}};
  if (callId) out.insert(QStringLiteral("callId"), *callId);
  QString name = callerName.trimmed();
  // Marked after the trim but before the test for emptiness, so for an AI call it is the marked
  // name that decides whether callerName is sent.
  if (aiOnBehalf) name = CallPeerLabels::markAiCallerName(name);
  if (!name.isEmpty()) out.insert(QStringLiteral("callerName"), name);
  if (!callerAvatarUrl.trimmed().isEmpty()) out.insert(QStringLiteral("callerAvatarUrl"), callerAvatarUrl.trimmed());
  if (!callerDeviceId.trimmed().isEmpty()) out.insert(QStringLiteral("callerDeviceId"), callerDeviceId.trimmed());
  if (aiOnBehalf) out.insert(QStringLiteral("callerKind"), QStringLiteral("ai_agent"));
  return out;
}

// Accepts digits, capital A to D, star, hash and comma. "12#,A" passes, "12a" fails on the small
// letter, and an empty text fails too, since there would be nothing to send.
bool Call::isDtmfText(const QString& tones) {
  if (tones.isEmpty()) return false;
  for (const QChar c : tones) {
    const char16_t u = c.unicode();
    const bool ok = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'D') || u == '*' || u == '#' || u == ',';
    if (!ok) return false;
  }
  return true;
}

// Tells whether this call already counts as the answered one for callId. While connecting with
// active id "a", the id "a" gives true and "b" gives false. If either id is missing the two cannot
// be told apart, and the phase alone decides.
bool Call::answeredFor(const std::optional<QString>& activeCallId, const QString& callId, CallPhase phase) {
  if (phase != CallPhase::connecting && phase != CallPhase::inCall) return false;
  if (callId.isEmpty() || !activeCallId || activeCallId->isEmpty()) return true;
  return *activeCallId == callId;
}

CallPhase Call::phase() const { return m_progress->phase(); }

bool Call::isLive() const { return m_progress->isLive(); }

// Both ids are overwritten, so passing none for one of them clears it.
void Call::setCallIds(std::optional<QString> outgoing, std::optional<QString> incoming) {
  m_outgoingCallId = std::move(outgoing);
  m_incomingCallId = std::move(incoming);
}

// Remote control belongs to one peer: it ends when the peer changes and survives a mere change of
// phase. The peer and video flag are stored first, so whatever reacts to the new phase reads the
// new values.
void Call::setState(CallPhase phase, QString peerUserId, bool video, std::optional<QString> message) {
  const bool peerChanged = peerUserId != m_peer;
  m_peer = std::move(peerUserId);
  m_video = video;
  if (peerChanged) m_remoteControl->end();
  m_progress->setPhase(phase, std::move(message));
}

// --- the ringing offer

void Call::setPendingOffer(std::optional<PendingCallOffer> offer) {
  m_offer = std::move(offer);
  // Clearing the offer, or setting one without an id, leaves the earlier incoming id in place.
  // answer() relies on this when it drops the offer of a call that goes on.
  if (m_offer && !m_offer->callId.isEmpty()) m_incomingCallId = m_offer->callId;
}

// --- placing the call

QCoro::Task<> Call::place(bool aiOnBehalf) {
  // The call can be destroyed during any wait below. After each co_await this pointer is tested
  // before a member is touched.
  const QPointer<Call> self(this);
  CallManager& manager = m_manager;
  try {
    // The hub and the ICE servers are asked for without holding the call:
    // the offer waits for the hub, the connection for its servers (4 s).
    manager.initialize();
    // ensure may report something other than what was asked for. Its result is kept, and the
    // offer's callType and the default audio route follow it.
    m_video = m_localMedia->ensure(m_video);
    refreshMedia();
    m_manager.notifyListeners();
    // The ring time-out counts from the moment the call is placed, the wait
    // for the connection's servers included.
    m_link->scheduleConnectionTimeout();
    co_await m_link->open();
    if (!self) co_return;
    // The tracks must be on the connection before createOffer, because an offer describes only
    // what has been added by then.
    m_link->publish(*m_localMedia);
    m_audio->applyDefault(m_video);
    m_progress->setPhase(CallPhase::calling, QStringLiteral("Calling…"));
    // Who calls is known before the offer is set: its candidates follow it
    // at once, and must not reach the callee before the offer does.
    const CallSelf::Identity identity = co_await m_delegate.self().identity();
    if (!self) co_return;
    const QString deviceId = co_await manager.host().deviceId();
    if (!self) co_return;
    WebRtcPeerConnection* pc = m_link->connection();
    const WebRtcSessionDescription offer = co_await pc->createOffer();
    if (!self) co_return;
    co_await pc->setLocalDescription(offer);
    if (!self) co_return;
    // A fresh id for each placing. The first send and all resends carry the same payload and so
    // the same id, which marks them as copies of one call.
    m_outgoingCallId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QJsonObject payload = buildOfferPayload(aiOnBehalf, m_outgoingCallId, identity.avatarUrl, deviceId,
                                                  identity.name, offer.sdp, offer.type, m_video);
    // Stored before the send, so that the resend has something to work with even when this first
    // attempt is lost.
    m_resendPayload = payload;
    try {
      co_await manager.hub().send(CallHubLink::Signal::offer, m_peer, payload);
    } catch (const std::exception& e) {
      if (!self) co_return;
      // A momentary drop of the hub: the resend keeps trying.
      if (!manager.hub().coalesceHubDrop(QString::fromUtf8(e.what()))) throw;
    }
    if (!self) co_return;
    startOfferResend();
    m_manager.notifyListeners();
  } catch (...) {
    // The delegate hears of the failure and the exception still goes on to the caller. A destroyed
    // call has nobody left to tell.
    if (self) m_delegate.callFailed(QStringLiteral("Call failed to start"));
    throw;
  }
}

void Call::startOfferResend() {
  // A timer left from an earlier start is cancelled and its ticks forgotten, so each start gets
  // the full number of attempts.
  m_resendTimer.cancel();
  m_resendTicks = 0;
  m_resendTimer = Clock::instance().startTimer(offerResendEvery, true, this, [this] {
    ++m_resendTicks;
    // The tick is counted before this test. With a limit of 3, ticks 1 to 3 send and tick 4
    // cancels the timer. An answer or an end stops it sooner, through the payload or the phase.
    if (!m_resendPayload || phase() != CallPhase::calling || m_resendTicks > offerResendLimit) {
      m_resendTimer.cancel();
      return;
    }
    ++m_offerResends;
    // The lambda captures nothing and takes its values as parameters, because a coroutine copies
    // its parameters into its own frame. Captures would live in the lambda object, which is gone
    // before a waiting send resumes.
    fireAndForget(
        [](QPointer<Call> self, QString target, QJsonObject payload) -> QCoro::Task<> {
          if (!self) co_return;
          CallHubLink& hub = self->m_manager.hub();
          try {
            co_await hub.send(CallHubLink::Signal::offer, target, payload);
          } catch (const std::exception& e) {
            // A resend that does not get through is tried again at the next tick.
            if (self) hub.coalesceHubDrop(QString::fromUtf8(e.what()));
          }
        }(QPointer<Call>(this), m_peer, *m_resendPayload),
        QStringLiteral("call.offer_resend"));
  });
}

void Call::stopOfferResend() {
  // The payload goes together with the timer, as a tick without a payload does not send.
  m_resendTimer.cancel();
  m_resendPayload.reset();
}

void Call::handleAnswer(const QString& from, const QJsonObject& payload) {
  if (from != m_peer || !m_link->connection()) return;
  // The person's answers reach every device of the account: one that names
  // another call answers what another device of ours offered them.
  const QString callId = CallJson::firstOf(payload, {"callId", "call_id"});
  const std::optional<QString> own = activeCallId();
  // With own id "a", an answer naming "b" is dropped. An answer without an id is let through, as
  // is any answer while this call has no id of its own.
  if (!callId.isEmpty() && own && !own->isEmpty() && callId != *own) return;
  fireAndForget(applyAnswer(CallJson::text(payload.value(QLatin1String("sdp"))),
                            CallJson::text(payload.value(QLatin1String("type")))),
                QStringLiteral("call.answer"));
}

QCoro::Task<> Call::applyAnswer(QString sdp, QString type) {
  const QPointer<Call> self(this);
  WebRtcPeerConnection* pc = m_link->connection();
  // WebRTC accepts an answer only while a local offer is open. Resent offers can bring several
  // answers, and the first one applied closes that state.
  if (pc->signalingState() != QLatin1String("have-local-offer")) {
    // A second copy of an answer already applied.
    stopOfferResend();
    co_return;
  }
  bool applied = false;
  try {
    const WebRtcSessionDescription answer{type, sdp};
    co_await pc->setRemoteDescription(answer);
    applied = true;
  } catch (...) {
    // The call waits for its connection timeout.
  }
  if (!self) co_return;
  // Reached after a failed answer too: the peer has responded, so offering again would not help.
  stopOfferResend();
  if (applied) {
    // Remote candidates can be added only once the remote description is set, so those that came
    // early are held until now.
    m_link->applyEarlyCandidates();
    m_delegate.setStatus(QStringLiteral("Remote answered"));
  }
  m_manager.notifyListeners();
}

// --- answering

QCoro::Task<> Call::answer(bool video) {
  // The latch admits one answer at a time. A second press while the first is still waiting for the
  // session or a permission returns at once.
  if (!m_offer || !m_acceptLatch.tryBegin()) co_return;
  const QPointer<Call> self(this);
  CallManager& manager = m_manager;
  // A copy, since m_offer can be replaced or cleared during the waits. It is compared with the
  // current offer once the checks are done.
  const PendingCallOffer offer = *m_offer;
  m_remoteEnded = false;
  m_delegate.breadcrumb(QStringLiteral("acceptCall start from=") + offer.from + QStringLiteral(" video=") +
                     (video ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" callId=") +
                     activeCallId().value_or(QString()));
  bool recovered = true;
  try {
    recovered = co_await manager.host().recoverSessionBeforeAnswer();
  } catch (...) {
    // A doubt about the session is no reason not to answer.
    recovered = true;
  }
  if (!self) co_return;
  if (!recovered) {
    m_acceptLatch.end();
    co_return;
  }
  const CallPermission permission = co_await manager.host().callPermission(video);
  if (!self) co_return;
  // Microphone alone is enough for a voice answer but not for a video one.
  if (permission != CallPermission::granted && !(permission == CallPermission::microphoneOnly && !video)) {
    m_acceptLatch.end();
    if (video && permission == CallPermission::microphoneOnly) {
      // Falls back to a voice answer. The latch had to be released first, or the nested call would
      // return without doing anything. It goes through the session and permission checks again,
      // this time without the camera.
      co_await answer(false);
      co_return;
    }
    manager.host().showMessage(AppLocalizations::of(nullptr).text(tx::callUiMicNeededToAnswerCall));
    m_delegate.callFailed(QStringLiteral("Microphone permission required"));
    co_return;
  }
  // Withdrawn while the session and permissions were checked.
  if (!m_offer || !(*m_offer == offer)) {
    m_acceptLatch.end();
    co_return;
  }
  // Ended or withdrawn meanwhile: that end has said what happened.
  const auto gone = [&] { return !self || m_peer != offer.from; };
  try {
    m_video = video;
    // From here on m_peer is the mark of a running answer: gone() takes any other value to mean
    // that the call ended during a wait. It must therefore be set before the first of these waits.
    m_peer = offer.from;
    manager.hub().forgetUnreachablePeers();
    m_progress->setPhase(CallPhase::connecting, QStringLiteral("Answering…"));
    m_link->scheduleConnectionTimeout();
    manager.initialize();
    co_await manager.host().showCallConsoleForAccept();
    // Thrown only to reach the handler below, which sees the changed peer and leaves without
    // reporting a failure.
    if (gone()) throw std::runtime_error("the call was withdrawn");
    m_video = m_localMedia->ensure(video);
    refreshMedia();
    m_manager.notifyListeners();
    co_await m_link->open();
    if (gone()) throw std::runtime_error("the call was withdrawn");
    // webrtcbin takes the offer's m-lines for the senders added before it.
    m_link->publish(*m_localMedia);
    WebRtcPeerConnection* pc = m_link->connection();
    const WebRtcSessionDescription remote{offer.type, offer.sdp};
    // The offer has to be applied before createAnswer, and the early candidates need it as well.
    co_await pc->setRemoteDescription(remote);
    if (gone()) throw std::runtime_error("the call was withdrawn");
    m_renegotiation->answeredOffer(offer.sdp);
    m_link->applyEarlyCandidates();
    const WebRtcSessionDescription answer = co_await pc->createAnswer();
    if (gone()) throw std::runtime_error("the call was withdrawn");
    co_await pc->setLocalDescription(answer);
    if (gone()) throw std::runtime_error("the call was withdrawn");
    QJsonObject payload{{QStringLiteral("sdp"), answer.sdp}, {QStringLiteral("type"), answer.type}};
    if (const std::optional<QString> callId = activeCallId()) payload.insert(QStringLiteral("callId"), *callId);
    co_await manager.hub().send(CallHubLink::Signal::answer, offer.from, payload);
    if (gone()) throw std::runtime_error("the call was withdrawn");
    m_delegate.breadcrumb(QStringLiteral("acceptCall SENT answer to ") + offer.from + QStringLiteral(" callId=") +
                       activeCallId().value_or(QString()) + QStringLiteral(" — call is live"));
    m_audio->applyDefault(m_video);
    // Dropped only after the answer has gone out. A failure before this point leaves the offer
    // there to be answered again.
    m_offer.reset();
    manager.ringing().stopTimeout();
    manager.ringing().stopAlert();
    m_manager.notifyListeners();
    manager.host().ensureCallConsoleVisible();
  } catch (...) {
    // Tested first, because the next check reads a member of the call.
    if (!self) throw;
    if (m_peer != offer.from) {
      // Ended or withdrawn meanwhile: that end has said what happened.
      m_acceptLatch.end();
      co_return;
    }
    // The offer rings on (silently) unless something withdrew it.
    if (!m_offer && !manager.ringing().wasWithdrawn(offer)) m_offer = offer;
    m_delegate.callFailed(QStringLiteral("Call failed to connect"));
    throw;
  }
  m_acceptLatch.end();
}

// --- the controls

void Call::sendMicrophone() {
  CallLocalMedia::Stream* stream = m_localMedia->stream();
  // Nothing goes out at all while muted, not even silence.
  m_link->replaceOnSender(m_link->audioSender(), m_localMedia->micMuted() || !stream ? nullptr : stream->firstAudio());
}

void Call::sendOutputMuted(bool muted) { m_link->setRemoteAudioMuted(muted); }

// Without a connection or a video sender there is nothing to replace, and that counts as success.
// False means only that replacing the track threw.
bool Call::sendSwitchedCamera(WebRtcCaptureTrack* replacement) {
  WebRtcPeerConnection* pc = m_link->connection();
  if (!pc || m_link->videoSender().isEmpty()) return true;
  try {
    pc->replaceTrack(m_link->videoSender(), replacement);
    return true;
  } catch (...) {
    return false;
  }
}

void Call::notifyChanged() { m_manager.notifyListeners(); }

// The result of ensure is not stored here, so m_video stays as it was, unlike in place() and
// answer().
void Call::ensureLocalStream(bool video) {
  m_localMedia->ensure(video);
  refreshMedia();
  m_manager.notifyListeners();
}

// Takes one of four ways: end a running share, add a first camera, switch an existing one back on,
// or switch off. The peer is told of each camera change by a media state message, apart from any
// renegotiation.
QCoro::Task<> Call::toggleCamera() {
  // During a share the camera button only ends the share.
  if (m_screenShare->sharing()) {
    co_await m_screenShare->stop();
    co_return;
  }
  const bool turnOn = m_localMedia->cameraOff();
  if (turnOn && !m_localMedia->hasCamera()) {
    try {
      WebRtcCaptureTrack* added = m_localMedia->addCamera();
      // No camera could be added. Nothing has been changed yet, so the camera still counts as off.
      if (!added) co_return;
      // Without a connection the new track just stays in the local stream.
      if (m_link->connection()) m_link->sendCamera(added, m_localMedia->stream()->id);
      m_localMedia->setCameraOff(false);
      m_video = true;
      fireAndForget(broadcastMediaState(false), QStringLiteral("call.media_state"));
      refreshMedia();
      m_manager.notifyListeners();
      // A new camera has to be negotiated before the peer can receive it.
      if (m_link->connection()) co_await m_renegotiation->renegotiate(false);
    } catch (...) {
      // The camera stays off.
    }
    co_return;
  }
  if (turnOn) {
    // The stream still has its camera here, so its tracks are enabled again and the first goes
    // back on the sender.
    for (auto& t : m_localMedia->stream()->video) t.track->setEnabled(true);
    m_localMedia->setCameraOff(false);
    m_video = true;
    fireAndForget(broadcastMediaState(false), QStringLiteral("call.media_state"));
    m_link->replaceOnSender(m_link->videoSender(), m_localMedia->stream()->firstVideo());
    if (m_link->connection()) m_renegotiation->request(false);
  } else {
    // Off releases the camera: its tracks leave the stream and stop.
    m_link->replaceOnSender(m_link->videoSender(), nullptr);
    m_localMedia->setCameraOff(true);
    m_localMedia->dropCameras();
    m_video = false;
    fireAndForget(broadcastMediaState(true), QStringLiteral("call.media_state"));
  }
  refreshMedia();
  m_manager.notifyListeners();
}

bool Call::canSendDtmf() const { return !m_link->audioSender().isEmpty() && m_link->connection() && isLive(); }

// Refuses with false, before touching the connection, when there is no audio sender, the call is
// not live or the text holds another character.
QCoro::Task<bool> Call::sendDtmf(QString tones) {
  if (!canSendDtmf() || !isDtmfText(tones)) co_return false;
  try {
    co_return m_link->connection()->insertDtmf(m_link->audioSender(), tones, 100, 70);
  } catch (...) {
    // The caller is told the tones were not sent; nothing else depends on them.
    co_return false;
  }
}

QCoro::Task<> Call::broadcast(QJsonObject payload) {
  // Without a peer there is nobody to address, and the hub is not asked.
  if (m_peer.isEmpty()) co_return;
  const QStringList recipients{m_peer};
  co_await m_manager.hub().broadcast(recipients, std::move(payload));
}

// Only sends the signal. Phase, peer and media are left as they are, so ending the call on this
// side is up to the caller. It must run while m_peer is still set, or nothing is sent.
void Call::hangUp(const QString& reason) {
  if (m_peer.isEmpty()) return;
  // The end does not wait for it: an unreachable peer or hub must not hold
  // the call up.
  m_manager.hub().sendUnawaited(CallHubLink::Signal::hangUp, m_peer, QJsonObject{{QStringLiteral("reason"), reason}},
                                QStringLiteral("call.hangup"));
}

// --- the peer's state

bool Call::applyPeerState(const QString& from, const QJsonObject& payload) {
  // The return value says whether the payload was one of the three known kinds, not whether it
  // changed anything. False leaves it to the caller.
  if (CallJson::is(payload, "kind", "mediaState")) {
    const QJsonValue video = payload.value(QLatin1String("video"));
    // Only an explicit false means paused. A missing value or one that is not a boolean reads as
    // video on.
    const bool videoOff = video.isBool() && !video.toBool();
    if (videoOff == m_remoteVideoPaused) return true;
    m_remoteVideoPaused = videoOff;
    refreshMedia();
    m_manager.notifyListeners();
    return true;
  }
  if (CallJson::is(payload, "kind", "multiCam")) {
    const MultiCamState parsed = parseMultiCamPayload(payload);
    const std::optional<MultiCamState> before =
        m_remoteMultiCam.contains(from) ? std::optional<MultiCamState>(m_remoteMultiCam.value(from)) : std::nullopt;
    // Fewer than two cameras is stored as no entry. Going from 3 cameras to 1 removes the entry
    // and notifies; a first message with a count of 1 changes nothing and stays quiet.
    if (parsed.count < 2)
      m_remoteMultiCam.remove(from);
    else
      m_remoteMultiCam.insert(from, parsed);
    const std::optional<MultiCamState> after =
        m_remoteMultiCam.contains(from) ? std::optional<MultiCamState>(m_remoteMultiCam.value(from)) : std::nullopt;
    if (before != after) m_manager.notifyListeners();
    return true;
  }
  if (CallJson::is(payload, "type", "screenShare")) {
    const QJsonValue sharingValue = payload.value(QLatin1String("sharing"));
    const bool sharing = sharingValue.isBool() && sharingValue.toBool();
    // The link must know of the share before refreshMedia runs, because the snapshot takes the
    // remote screen stream from the link.
    m_link->peerSharesScreen(sharing, CallJson::text(payload.value(QLatin1String("screenStreamId"))));
    m_remoteScreenSharing = sharing;
    refreshMedia();
    m_manager.notifyListeners();
    return true;
  }
  return false;
}

// --- what the screens read

void Call::refreshMedia() {
  // The snapshot is built whole from the parts rather than patched, so it does not matter which
  // part changed or how many did.
  CallMediaState media;
  media.localStream = m_localMedia->snapshot();
  media.remoteStream = m_link->remoteStream();
  media.remoteScreenStream = m_link->remoteScreenStream();
  media.localVideoOff = m_localMedia->cameraOff();
  media.remoteVideoPaused = m_remoteVideoPaused;
  media.remoteScreenSharing = m_remoteScreenSharing;
  media.isScreenSharing = m_screenShare->sharing();
  media.screenShareStream = m_screenShare->stream();
  // An unchanged snapshot notifies nobody, so calling this once too often costs little.
  if (media == m_media) return;
  // The new state is in place before the delegate is called, so code that reads the call from
  // within the callback sees the new media.
  const CallMediaState before = std::exchange(m_media, media);
  m_delegate.callMediaChanged(before, m_media);
  // A track that arrives on its own (the peer's camera) is heard as well.
  m_manager.notifyListeners();
}

// Stores a snapshot from outside. It lasts only until the next refreshMedia, which builds its own
// from the parts.
void Call::setMediaState(CallMediaState media) {
  if (media == m_media) return;
  const CallMediaState before = std::exchange(m_media, std::move(media));
  m_delegate.callMediaChanged(before, m_media);
  m_manager.notifyListeners();
}

MultiCamState Call::localMultiCamState() const {
  const QList<MultiCamLabel>& labels = m_cameras->labels();
  // Two labels are the least that count as several cameras, the same limit applyPeerState uses for
  // the peer. Three labels give a count of 3 with all three names.
  if (labels.size() < 2) return MultiCamState::single();
  return MultiCamState{int(labels.size()), labels};
}

// Passing none clears the grade, as closeForRoom does. An equal value does not notify.
void Call::setQualityStats(std::optional<CallQualityStats> stats) {
  if (stats == m_quality) return;
  m_quality = stats;
  m_manager.notifyListeners();
}

// --- the move into a room

void Call::closeForRoom() {
  // The ICE restart and the offer resend are stopped before the link closes, so that neither acts
  // on a closed connection. Local media and the screen share are left alone here; they can be
  // moved out with the two take methods.
  m_renegotiation->cancelIceRestart();
  stopOfferResend();
  m_cameras->reset();
  m_link->close();
  m_stats->release();
  setQualityStats(std::nullopt);
  // Comes last, so that the snapshot shows the link as it is after closing.
  refreshMedia();
}

// The caller becomes the owner. A new, empty object takes the place at once, because the other
// methods use m_localMedia without testing for null. The snapshot is not rebuilt here and shows
// the old stream until the next refreshMedia.
std::unique_ptr<CallLocalMedia> Call::takeLocalMedia() {
  return std::exchange(m_localMedia, std::make_unique<CallLocalMedia>(m_manager.host()));
}

// Works like takeLocalMedia: the share left behind is a fresh one on the same owner, so
// m_screenShare can still be asked whether it is sharing.
std::unique_ptr<CallScreenShare> Call::takeScreenShare() {
  return std::exchange(m_screenShare, std::make_unique<CallScreenShare>(*m_owner));
}
