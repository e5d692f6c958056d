// The small messages of a live call on the hub's reaction channel: stickers,
// the callee's ringing notice, camera and microphone state, screen-share and
// multi-camera state, and remote control. They go once to each person of the
// call, best effort; only the call's own people are heard.
// These are steps of the parts in call_signalling.h.

#include "features/calls/services/call_manager.h"

#include "core/runtime/async.h"
#include "features/calls/services/call_manager_internal.h"
#include "features/calls/services/call_stickers.h"

namespace {

bool matches(const QJsonObject& payload, const char* key, const char* word) {
  return CallJson::text(payload.value(QLatin1String(key))) == QLatin1String(word);
}

}  // namespace

QCoro::Task<QString> CallSignalling::resolveSelfUserId() {
  // A copy: the task moves from what it is given.
  if (!m_selfUserId.isEmpty()) co_return QString(m_selfUserId);
  const QPointer<CallManager> self(&manager());
  QString user;
  try {
    user = co_await m_host->signedInUserId();
  } catch (...) {
    // Sent without a sender id; the hub names the sender anyway.
  }
  if (self && !user.isEmpty()) m_selfUserId = user;
  co_return user;
}

QStringList CallSignalling::messageRecipients() const {
  if (!m_groupTransport) return m_peerUserId.isEmpty() ? QStringList() : QStringList{m_peerUserId};
  QStringList humans;
  for (const QString& id : m_groupParticipants)
    if (!CallRoom::isAiGroupParticipant(id)) humans << id;
  return humans;
}

bool CallSignalling::isCallParticipant(const QString& userId) const {
  if (userId.isEmpty()) return false;
  if (!m_groupTransport) return userId == m_peerUserId;
  // The transport's own edges count at once: a newcomer tells what it shares
  // as soon as its edge is made, before the lists here are refreshed.
  return !CallRoom::isAiGroupParticipant(userId) &&
         (m_groupParticipants.contains(userId) || m_groupTransport->hasPeer(userId));
}

QCoro::Task<> CallSignalling::broadcast(QJsonObject payload) {
  const QPointer<CallManager> self(&manager());
  const QStringList recipients = messageRecipients();
  for (const QString& to : recipients) {
    if (!self) co_return;
    try {
      co_await m_signaling->sendReaction(to, payload);
    } catch (...) {
      // Best effort: the next person is still told.
    }
  }
}

QCoro::Task<> CallSignalling::sendReaction(QString sticker, std::optional<QString> toUserId) {
  if (sticker.isEmpty()) co_return;
  const QPointer<CallManager> self(&manager());
  const QString from = co_await resolveSelfUserId();
  if (!self) co_return;
  QJsonObject payload{{QStringLiteral("sticker"), sticker}, {QStringLiteral("fromUserId"), from}};
  if (toUserId && !toUserId->isEmpty()) payload.insert(QStringLiteral("toUserId"), *toUserId);
  if (m_outgoingCallId) payload.insert(QStringLiteral("callId"), *m_outgoingCallId);
  co_await broadcast(payload);
}

QCoro::Task<> CallSignalling::broadcastVideoPausedState(bool videoPaused) {
  const QPointer<CallManager> self(&manager());
  const QString from = co_await resolveSelfUserId();
  if (!self) co_return;
  QJsonObject payload{{QStringLiteral("kind"), QStringLiteral("mediaState")},
                      {QStringLiteral("video"), !videoPaused},
                      {QStringLiteral("audio"), !m_micMuted},
                      {QStringLiteral("fromUserId"), from}};
  if (m_outgoingCallId) payload.insert(QStringLiteral("callId"), *m_outgoingCallId);
  co_await broadcast(payload);
}

void CallSignalling::handleInboundReaction(const QString& senderUserId, const QJsonObject& payload) {
  if (!isCallLive()) return;
  // Only the people of this call: anyone else could fake a state, raise
  // the remote-control question or grow the camera list.
  if (!isCallParticipant(senderUserId)) return;
  if (matches(payload, "type", "remoteControl")) {
    m_host->handleRemoteControl(senderUserId, payload, m_peerUserId);
    return;
  }
  if (matches(payload, "kind", "ringing")) {
    if (m_phase == CallPhase::calling && m_status != QLatin1String("Ringing…")) {
      m_status = QStringLiteral("Ringing…");
      notifyListeners();
    }
    return;
  }
  if (matches(payload, "kind", "mediaState")) {
    const QJsonValue video = payload.value(QLatin1String("video"));
    const bool videoOff = video.isBool() && !video.toBool();
    if (!m_groupTransport) {
      if (videoOff == m_remoteVideoPaused) return;
      m_remoteVideoPaused = videoOff;
      manager().refreshMedia();
      notifyListeners();
      return;
    }
    const bool videoChanged = m_peerVideoOff.value(senderUserId, false) != videoOff || !m_peerVideoOff.contains(senderUserId);
    m_peerVideoOff.insert(senderUserId, videoOff);
    bool audioChanged = false;
    if (payload.contains(QLatin1String("audio"))) {
      const QJsonValue audio = payload.value(QLatin1String("audio"));
      const bool mutedNow = audio.isBool() && !audio.toBool();
      audioChanged = m_peerAudioMuted.value(senderUserId, false) != mutedNow || !m_peerAudioMuted.contains(senderUserId);
      m_peerAudioMuted.insert(senderUserId, mutedNow);
    }
    if (videoChanged || audioChanged) notifyListeners();
    return;
  }
  if (matches(payload, "kind", "multiCam")) {
    const MultiCamState parsed = parseMultiCamPayload(payload);
    const std::optional<MultiCamState> before =
        m_remoteMultiCam.contains(senderUserId) ? std::optional<MultiCamState>(m_remoteMultiCam.value(senderUserId))
                                                : std::nullopt;
    if (parsed.count < 2)
      m_remoteMultiCam.remove(senderUserId);
    else
      m_remoteMultiCam.insert(senderUserId, parsed);
    const std::optional<MultiCamState> after =
        m_remoteMultiCam.contains(senderUserId) ? std::optional<MultiCamState>(m_remoteMultiCam.value(senderUserId))
                                                : std::nullopt;
    if (before != after) notifyListeners();
    return;
  }
  if (matches(payload, "type", "screenShare")) {
    const QJsonValue sharingValue = payload.value(QLatin1String("sharing"));
    const bool sharing = sharingValue.isBool() && sharingValue.toBool();
    const QString streamId = CallJson::text(payload.value(QLatin1String("screenStreamId")));
    if (!m_groupTransport) {
      m_announcedScreenStreamId = sharing ? streamId : QString();
      if (!sharing) m_remoteScreenStreamId.clear();
      // The screen came first and was taken for the camera: the streams swap.
      if (sharing && !streamId.isEmpty() && m_remoteStreamId == streamId) {
        const QString held = std::exchange(m_remoteScreenStreamId, streamId);
        m_remoteStreamId = held == streamId ? QString() : held;
      }
      m_remoteScreenSharing = sharing;
      manager().refreshMedia();
      notifyListeners();
      return;
    }
    m_groupTransport->markPeerScreenStreamId(senderUserId,
                                             sharing && !streamId.isEmpty() ? std::optional(streamId) : std::nullopt);
    const bool was = m_groupSharing.contains(senderUserId);
    if (sharing && !was) m_groupSharing << senderUserId;
    if (!sharing) m_groupSharing.removeAll(senderUserId);
    if (was != sharing) notifyListeners();
    return;
  }
  const QString sticker = CallJson::text(payload.value(QLatin1String("sticker")));
  // Only the stickers the picker offers are shown.
  if (sticker.isEmpty() || !CallStickers::isSticker(sticker)) return;
  m_lastReaction.setValue(CallReaction{sticker, ++m_reactionSerial});
}
