/*
 * Runs a call's screen share from capture to release and keeps its state in one place. A start
 * captures a track, hands it to the group transport or adds it to the one-to-one peer connection,
 * then announces it to the peers; stop undoes this, and a switch swaps the track while the stream
 * id stays. m_track decides whether a share exists, and m_busy turns away a start, stop or switch
 * while another waits. These are coroutines that can outlive the object, so members are touched
 * after a wait only once a QPointer shows it is still there.
 */
#include "features/calls/services/call_screen_share.h"

#include "core/runtime/async.h"
#include "features/calls/services/call_local_media.h"
#include "features/calls/services/call_media_owner.h"
#include "features/calls/services/group_call_transport.h"
#include "platform/screen_capture/desktop_capture_sources.h"
#include "platform/webrtc/capture_device_provider.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <QMetaMethod>
#include <QPointer>
#include <QUuid>

#include <stdexcept>

namespace {

const QString kNoSender = QStringLiteral("Screen sharing needs an active video sender");
const QString kNoTrack = QStringLiteral("No screen video track was selected");
const QString kNoConnection = QStringLiteral("No peer connection to attach the screen track");

// Any kind other than "window" counts as a screen, an empty one included.
ScreenCaptureSource toScreenSource(const DesktopCaptureSource& source) {
  return {source.id, source.name, source.thumbnailPng,
          source.kind == QLatin1String("window") ? ScreenSourceKind::window : ScreenSourceKind::screen};
}

}  // namespace

// The desktop's changes as the picker hears them; the desktop is polled
// only while someone listens.
class CallScreenShare::Events final : public ScreenSourceEvents {
public:
  explicit Events(DesktopCaptureSources& sources) : m_sources(sources) {
    // Takes one of the picker's signals and returns a slot that converts the desktop's source and
    // emits that signal. With this relay as the receiver, the connections end when it does.
    const auto forward = [this](void (ScreenSourceEvents::*signal)(const ScreenCaptureSource&)) {
      return [this, signal](const DesktopCaptureSource& s) { Q_EMIT(this->*signal)(toScreenSource(s)); };
    };
    connect(&sources, &DesktopCaptureSources::sourceAdded, this, forward(&ScreenSourceEvents::added));
    connect(&sources, &DesktopCaptureSources::sourceRemoved, this, forward(&ScreenSourceEvents::removed));
    connect(&sources, &DesktopCaptureSources::sourceRenamed, this, forward(&ScreenSourceEvents::nameChanged));
    connect(&sources, &DesktopCaptureSources::thumbnailChanged, this, forward(&ScreenSourceEvents::thumbnailChanged));
  }

protected:
  // Counted rather than asked: Qt holds the connection lists while it tells.
  void connectNotify(const QMetaMethod& signal) override {
    // Only the first listener turns polling on: with two connections the count goes 0, 1, 2 and
    // watch(true) runs once, at the step from 0 to 1.
    if (ours(signal) && m_listeners++ == 0) m_sources.watch(true);
  }
  // Mirrors connectNotify: going from 2 to 1 changes nothing, from 1 to 0 stops the polling. The
  // check for a positive count keeps it from falling below zero.
  void disconnectNotify(const QMetaMethod& signal) override {
    if (ours(signal) && m_listeners > 0 && --m_listeners == 0) m_sources.watch(false);
  }

private:
  // Connections to other signals, such as QObject's destroyed, must not start the polling, so only
  // the four source signals are counted.
  static bool ours(const QMetaMethod& signal) {
    return signal == QMetaMethod::fromSignal(&ScreenSourceEvents::added) ||
           signal == QMetaMethod::fromSignal(&ScreenSourceEvents::removed) ||
           signal == QMetaMethod::fromSignal(&ScreenSourceEvents::nameChanged) ||
           signal == QMetaMethod::fromSignal(&ScreenSourceEvents::thumbnailChanged);
  }
  int m_listeners = 0;
  DesktopCaptureSources& m_sources;
};

// The events object takes a reference to the desktop sources, so m_sources has to be built first.
// Members are built in the order the class declares them, which must therefore keep m_sources
// ahead of m_events.
CallScreenShare::CallScreenShare(CallMediaOwner& owner)
    : m_owner(&owner), m_sources(std::make_unique<DesktopCaptureSources>()),
      m_events(std::make_unique<Events>(*m_sources)) {}

// The events object goes before the sources it refers to. A share still running only has its
// capture stopped here: no sender is removed and no peer is told.
CallScreenShare::~CallScreenShare() {
  m_events.reset();
  if (m_track) m_track->stop();
}

QVariantMap CallScreenShare::constraints(const std::optional<QString>& sourceId) {
  QVariantMap video{{QStringLiteral("frameRate"), QVariantMap{{"ideal", idealFps}, {"max", maxFps}}}};
  if (sourceId) video.insert(QStringLiteral("deviceId"), QVariantMap{{"exact", *sourceId}});
  return {{QStringLiteral("audio"), false}, {QStringLiteral("video"), video}};
}

// A reconnecting call refuses at once. A peer connection with a video sender is enough whatever
// the transport; without that pair, a transport of any kind but sfu will do.
bool CallScreenShare::canShare() const {
  if (!m_owner->isLive() || m_owner->reconnecting()) return false;
  if (m_owner->peerConnection() && !m_owner->videoSenderId().isEmpty()) return true;
  return m_owner->transport() && m_owner->transport()->kind() != GroupCallTransportKind::sfu;
}

// The sender id belongs to the former owner's connection and means nothing in the room, so it is
// dropped. The track, stream id and source id stay, which keeps sharing() true across the move.
void CallScreenShare::moveInto(CallMediaOwner& room) {
  m_sender.clear();
  m_owner = &room;
}

std::optional<CallMediaStream> CallScreenShare::stream() const {
  if (!m_track) return std::nullopt;
  return CallMediaStream{m_streamId, {{m_track->id(), m_track->enabled()}}, {}};
}

QCoro::Task<QList<ScreenCaptureSource>> CallScreenShare::listSources(QSize thumbnail) {
  QList<ScreenCaptureSource> out;
  for (const DesktopCaptureSource& source : m_sources->list(thumbnail)) out.append(toScreenSource(source));
  co_return out;
}

ScreenSourceEvents* CallScreenShare::events() const { return m_events.get(); }

// Reads the frame rate back out of constraints(), so the map and the capture agree: an ideal of 15
// there becomes fps 15 here. A capture set from outside gets the optional id as it is, while the
// desktop gets an empty string when no source was chosen.
QCoro::Task<std::unique_ptr<WebRtcCaptureTrack>> CallScreenShare::capture(const std::optional<QString>& sourceId) {
  const QVariantMap video = constraints(sourceId).value(QStringLiteral("video")).toMap();
  const int fps = video.value(QStringLiteral("frameRate")).toMap().value(QStringLiteral("ideal")).toInt();
  if (m_capture) co_return co_await m_capture(sourceId, fps);
  co_return co_await m_sources->capture(sourceId.value_or(QString()), fps);
}

// Takes the track over, stops it and destroys it on return. Null is accepted, so error paths can
// pass a holder that was already emptied.
void CallScreenShare::releaseTrack(std::unique_ptr<WebRtcCaptureTrack> track) {
  if (track) track->stop();
}

// Nobody waits for the removal, so a failure does not reach the caller. Without a transport it
// does nothing.
void CallScreenShare::removeFromGroup(const QString& trackId) {
  if (GroupCallTransport* transport = m_owner->transport())
    fireAndForget(transport->removeScreenTrack(trackId), QStringLiteral("call.screen.remove"));
}

// A second start returns quietly, but a call that cannot share throws before anything is changed.
// Every later failure goes through the catch block, which undoes the steps taken so far and passes
// the error on.
QCoro::Task<> CallScreenShare::start(std::optional<QString> sourceId) {
  if (sharing() || m_busy) co_return;
  if (!canShare()) throw std::runtime_error(kNoSender.toStdString());
  const QPointer<CallScreenShare> self(this);
  m_busy = true;
  std::unique_ptr<WebRtcCaptureTrack> track;
  try {
    track = co_await capture(sourceId);
    if (!self) co_return;
    if (!track || track->kind() != QLatin1String("video")) throw std::runtime_error(kNoTrack.toStdString());
    // From here sharing() is true although the start is not finished; m_busy still holds off stop
    // and switch until the peers have been dealt with.
    m_track = std::move(track);
    m_streamId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Kept for stop(), which puts the camera flag back to this value.
    m_cameraOffBeforeShare = m_owner->localMedia().cameraOff();
    m_sourceId = sourceId;
    if (GroupCallTransport* transport = m_owner->transport()) {
      co_await transport->addScreenTrack(m_track.get(), m_streamId);
      if (!self) co_return;
    } else {
      if (!m_owner->peerConnection()) throw std::runtime_error(kNoConnection.toStdString());
      m_sender = m_owner->peerConnection()->addTrack(m_track.get(), m_streamId);
    }
    m_owner->showStatus(QStringLiteral("Sharing screen"));
    m_owner->mediaChanged();
    // A track added to a peer connection reaches the other side only after a new offer and answer.
    // With a group transport this step is left out.
    if (!m_owner->transport()) {
      co_await m_owner->renegotiate();
      if (!self) co_return;
    }
  } catch (...) {
    // The object is gone, so no member may be touched; the local track is freed as the coroutine
    // ends.
    if (!self) throw;
    if (!m_sender.isEmpty() && m_owner->peerConnection()) {
      try {
        m_owner->peerConnection()->removeTrack(m_sender);
      } catch (...) {
        // The connection may have gone meanwhile.
      }
    }
    m_sender.clear();
    // The id has to be read before the next line gives the track away. This also runs when
    // addScreenTrack itself threw, as the transport may have kept part of it.
    if (m_track && m_owner->transport()) removeFromGroup(m_track->id());
    // The capture sits in m_track or in the local, depending on whether the failure came after or
    // before the move. Releasing both covers either case, since the empty one is ignored.
    releaseTrack(std::move(m_track));
    releaseTrack(std::move(track));
    m_streamId.clear();
    m_sourceId.reset();
    m_busy = false;
    m_owner->mediaChanged();
    m_owner->notify();
    throw;
  }
  // Sent only once the track is in place. A failed announcement does not undo the share or reach
  // the caller.
  fireAndForget(announce(true), QStringLiteral("call.screen.announce"));
  m_busy = false;
  m_owner->notify();
}

QCoro::Task<> CallScreenShare::stop() {
  if (!sharing() || m_busy) co_return;
  const QPointer<CallScreenShare> self(this);
  m_busy = true;
  // The share's state is emptied before the first wait, so sharing() turns false at once. The
  // local keeps the track alive until the transport or connection has let go of it.
  std::unique_ptr<WebRtcCaptureTrack> track = std::move(m_track);
  const QString sender = std::exchange(m_sender, QString());
  m_streamId.clear();
  m_sourceId.reset();
  // With a camera, the flag returns to its value from before the share: off before means off
  // after. Without one it is always set to off.
  m_owner->localMedia().setCameraOff(m_owner->localMedia().hasCamera() ? m_cameraOffBeforeShare : true);
  m_cameraOffBeforeShare = false;
  m_owner->showStatus(QStringLiteral("Screen sharing stopped"));
  m_owner->mediaChanged();
  try {
    if (GroupCallTransport* transport = m_owner->transport()) {
      co_await transport->removeScreenTrack(track->id());
    } else if (!sender.isEmpty() && m_owner->peerConnection()) {
      m_owner->peerConnection()->removeTrack(sender);
      co_await m_owner->renegotiate();
    }
  } catch (...) {
    // The capture still stops and the peers are still told.
  }
  releaseTrack(std::move(track));
  if (!self) co_return;
  fireAndForget(announce(false), QStringLiteral("call.screen.announce"));
  m_busy = false;
  m_owner->notify();
}

// Without a share this is a plain start. A failed capture or transport replacement throws and
// leaves the old share running, because m_track changes only after the new track has been handed
// over.
QCoro::Task<> CallScreenShare::switchTo(QString sourceId) {
  if (m_busy) co_return;
  if (!sharing()) {
    co_await start(sourceId);
    co_return;
  }
  // A share started without an id has no m_sourceId, which equals no string, so switching to any
  // named source goes ahead.
  if (m_sourceId == sourceId) co_return;
  const QPointer<CallScreenShare> self(this);
  m_busy = true;
  WebRtcCaptureTrack* const old = m_track.get();
  const QString oldTrackId = old->id();
  std::unique_ptr<WebRtcCaptureTrack> next;
  try {
    next = co_await capture(sourceId);
    if (!self) co_return;
    // stopForCleanup() does not heed m_busy and can end the share during the capture. The new
    // track would then belong to no share, so it is dropped.
    if (m_track.get() != old) {
      // The share ended or changed while this capture was made.
      releaseTrack(std::move(next));
      m_busy = false;
      co_return;
    }
    if (!next || next->kind() != QLatin1String("video")) throw std::runtime_error(kNoTrack.toStdString());
    if (GroupCallTransport* transport = m_owner->transport()) {
      transport->replaceScreenTrack(next.get(), oldTrackId);
    } else {
      // The same sender carries it on: the announced stream id stays.
      try {
        if (m_owner->peerConnection() && !m_sender.isEmpty()) m_owner->peerConnection()->replaceTrack(m_sender, next.get());
      } catch (...) {
        // The sender keeps the old picture until the share stops.
      }
    }
  } catch (...) {
    if (!self) throw;
    releaseTrack(std::move(next));
    m_busy = false;
    throw;
  }
  // The old capture stops only after the new track has taken its place. m_streamId is left alone,
  // so no new announcement is needed.
  std::unique_ptr<WebRtcCaptureTrack> previous = std::exchange(m_track, std::move(next));
  m_sourceId = sourceId;
  m_owner->showStatus(QStringLiteral("Sharing screen"));
  m_owner->mediaChanged();
  releaseTrack(std::move(previous));
  m_busy = false;
}

QCoro::Task<> CallScreenShare::toggle() {
  if (m_busy) co_return;
  if (sharing())
    co_await stop();
  else
    co_await start(std::nullopt);
}

// Runs to its end without waiting and ignores m_busy, so it also works while a start or switch is
// suspended. The track's id is used before the track is released.
void CallScreenShare::stopForCleanup() {
  if (!sharing()) return;
  m_busy = true;
  std::unique_ptr<WebRtcCaptureTrack> track = std::move(m_track);
  const QString sender = std::exchange(m_sender, QString());
  m_streamId.clear();
  m_sourceId.reset();
  m_cameraOffBeforeShare = false;
  if (m_owner->transport()) {
    removeFromGroup(track->id());
  } else if (!sender.isEmpty() && m_owner->peerConnection()) {
    try {
      m_owner->peerConnection()->removeTrack(sender);
    } catch (...) {
      // The connection is going anyway.
    }
  }
  releaseTrack(std::move(track));
  m_busy = false;
}

void CallScreenShare::announceAgain() {
  if (sharing()) fireAndForget(announce(true), QStringLiteral("call.screen.announce"));
}

// The stream id is copied before the wait, so a share that ends meanwhile cannot blank it in this
// message. Only a message with sharing true carries it, and callId is added only while a call is
// active.
QCoro::Task<> CallScreenShare::announce(bool sharing) {
  const QPointer<CallScreenShare> self(this);
  const QString streamId = m_streamId;
  const QString from = co_await m_owner->selfUserId();
  if (!self) co_return;
  QJsonObject payload{{QStringLiteral("type"), QStringLiteral("screenShare")},
                      {QStringLiteral("sharing"), sharing},
                      {QStringLiteral("fromUserId"), from}};
  if (sharing && !streamId.isEmpty()) payload.insert(QStringLiteral("screenStreamId"), streamId);
  if (const std::optional<QString> callId = m_owner->activeCallId()) payload.insert(QStringLiteral("callId"), *callId);
  co_await m_owner->broadcast(payload);
}
