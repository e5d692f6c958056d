/*
 * Supplies the do-nothing defaults a transport inherits, and the functions that read and write a
 * room's information map. The coroutine defaults finish at once, so a caller can co_await a step
 * without first asking which transport it holds. The map functions keep no state: coerceRoomInfo
 * turns what the hub sent into a plain map, and the others look up their keys in such a map.
 */
#include "features/calls/services/group_call_transport.h"

#include "platform/webrtc/webrtc_peer_connection.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>

// Follows the order of peers(), and hasPeer searches this list, so a transport that overrides
// peers() gets both.
QStringList GroupCallTransport::peerIds() const {
  QStringList out;
  for (const auto& peer : peers()) out.append(peer.first);
  return out;
}

QCoro::Task<std::optional<CallMediaStream>> GroupCallTransport::prepareLocalCapture(bool) { co_return std::nullopt; }
QCoro::Task<> GroupCallTransport::connect(bool) { co_return; }
QCoro::Task<> GroupCallTransport::syncRoster(QStringList) { co_return; }
QCoro::Task<> GroupCallTransport::addParticipant(QString) { co_return; }
void GroupCallTransport::removeParticipant(const QString&) {}
QCoro::Task<> GroupCallTransport::handleInboundOffer(QString, WebRtcSessionDescription) { co_return; }
QCoro::Task<> GroupCallTransport::handleInboundAnswer(QString, WebRtcSessionDescription) { co_return; }
QCoro::Task<> GroupCallTransport::handleInboundIce(QString, WebRtcIceCandidate) { co_return; }
QCoro::Task<> GroupCallTransport::addScreenTrack(WebRtcCaptureTrack*, QString) { co_return; }
void GroupCallTransport::replaceScreenTrack(WebRtcCaptureTrack*, const QString&) {}
QCoro::Task<> GroupCallTransport::removeScreenTrack(QString) { co_return; }
void GroupCallTransport::markPeerScreenStreamId(const QString&, const std::optional<QString>&) {}
QCoro::Task<> GroupCallTransport::addExtraLocalTrack(WebRtcCaptureTrack*, QString) { co_return; }
QCoro::Task<> GroupCallTransport::removeExtraLocalTracks() { co_return; }
void GroupCallTransport::setLocalCameraEnabled(bool) {}
QCoro::Task<> GroupCallTransport::switchLocalCamera() { co_return; }

GroupCallTransportKind transportFromRoomInfo(const QVariantMap& roomInfo) {
  const QVariant value = roomInfo.value(QStringLiteral("mediaTransport"));
  if (!value.isValid() || value.isNull()) return GroupCallTransportKind::mesh;
  return value.toString().trimmed().toLower() == QLatin1String("sfu") ? GroupCallTransportKind::sfu
                                                                      : GroupCallTransportKind::mesh;
}

QVariantMap stampTransport(QVariantMap roomInfo) {
  // insert replaces an entry that is already there, so a map that came in with "sfu" leaves with
  // "mesh".
  roomInfo.insert(QStringLiteral("mediaTransport"), QStringLiteral("mesh"));
  return roomInfo;
}

QVariantMap coerceRoomInfo(const QVariant& value) {
  if (value.typeId() == QMetaType::QVariantMap) return value.toMap();
  if (value.typeId() == QMetaType::QJsonObject) return value.toJsonObject().toVariantMap();
  if (value.typeId() == QMetaType::QJsonValue && value.toJsonValue().isObject())
    return value.toJsonValue().toObject().toVariantMap();
  return {};
}

GroupCallTransportKind transportForExistingRoom(const QVariantMap& roomInfo) {
  // No SFU client exists here: a room another client stamped "sfu" is
  // joined over the mesh.
  (void)transportFromRoomInfo(roomInfo);
  return GroupCallTransportKind::mesh;
}

bool roomInfoIsVideo(const QVariantMap& roomInfo) {
  // The first key with a value decides, even when it says no: {"video": false, "callType":
  // "video"} gives false. A null passes the choice on to the next key.
  for (const char* key : {"video", "isVideo", "callType"}) {
    const QVariant v = roomInfo.value(QLatin1String(key));
    if (!v.isValid() || v.isNull()) continue;
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    // Whatever is not a Bool is compared as text, so " Video " counts as video, but the number 1
    // becomes "1" and does not.
    const QString text = v.toString().trimmed().toLower();
    return text == u"true" || text == u"video";
  }
  return false;
}
