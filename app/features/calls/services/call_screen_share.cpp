#include "features/calls/services/call_screen_share.h"

#include "core/runtime/async.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_manager_internal.h"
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
    if (ours(signal) && m_listeners++ == 0) m_sources.watch(true);
  }
  void disconnectNotify(const QMetaMethod& signal) override {
    if (ours(signal) && m_listeners > 0 && --m_listeners == 0) m_sources.watch(false);
  }

private:
  static bool ours(const QMetaMethod& signal) {
    return signal == QMetaMethod::fromSignal(&ScreenSourceEvents::added) ||
           signal == QMetaMethod::fromSignal(&ScreenSourceEvents::removed) ||
           signal == QMetaMethod::fromSignal(&ScreenSourceEvents::nameChanged) ||
           signal == QMetaMethod::fromSignal(&ScreenSourceEvents::thumbnailChanged);
  }
  int m_listeners = 0;
  DesktopCaptureSources& m_sources;
};

CallScreenShare::CallScreenShare(CallManager& manager)
    : m_manager(manager), m_sources(std::make_unique<DesktopCaptureSources>()),
      m_events(std::make_unique<Events>(*m_sources)) {}

CallScreenShare::~CallScreenShare() {
  m_events.reset();
  if (m_track) m_track->stop();
}

QVariantMap CallScreenShare::constraints(const std::optional<QString>& sourceId) {
  QVariantMap video{{QStringLiteral("frameRate"), QVariantMap{{"ideal", idealFps}, {"max", maxFps}}}};
  if (sourceId) video.insert(QStringLiteral("deviceId"), QVariantMap{{"exact", *sourceId}});
  return {{QStringLiteral("audio"), false}, {QStringLiteral("video"), video}};
}

bool CallScreenShare::canShare() const {
  if (!m_manager.isCallLive()) return false;
  if (m_manager.m_pc && !m_manager.m_videoSender.isEmpty()) return true;
  return m_manager.m_groupTransport && m_manager.m_groupTransport->kind() != GroupCallTransportKind::sfu;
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

QCoro::Task<std::unique_ptr<WebRtcCaptureTrack>> CallScreenShare::capture(const std::optional<QString>& sourceId) {
  const QVariantMap video = constraints(sourceId).value(QStringLiteral("video")).toMap();
  const int fps = video.value(QStringLiteral("frameRate")).toMap().value(QStringLiteral("ideal")).toInt();
  if (m_capture) co_return co_await m_capture(sourceId, fps);
  co_return co_await m_sources->capture(sourceId.value_or(QString()), fps);
}

void CallScreenShare::releaseTrack(std::unique_ptr<WebRtcCaptureTrack> track) {
  if (track) track->stop();
}

void CallScreenShare::removeFromGroup(const QString& trackId) {
  if (GroupCallTransport* transport = m_manager.m_groupTransport)
    fireAndForget(transport->removeScreenTrack(trackId), QStringLiteral("call.screen.remove"));
}

QCoro::Task<> CallScreenShare::start(std::optional<QString> sourceId) {
  if (sharing() || m_busy) co_return;
  if (!canShare()) throw std::runtime_error(kNoSender.toStdString());
  CallManager& m = m_manager;
  const QPointer<CallManager> self(&m);
  m_busy = true;
  std::unique_ptr<WebRtcCaptureTrack> track;
  try {
    track = co_await capture(sourceId);
    if (!self) co_return;
    if (!track || track->kind() != QLatin1String("video")) throw std::runtime_error(kNoTrack.toStdString());
    m_track = std::move(track);
    m_streamId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_cameraOffBeforeShare = m.m_cameraOff;
    m_sourceId = sourceId;
    if (GroupCallTransport* transport = m.m_groupTransport) {
      co_await transport->addScreenTrack(m_track.get(), m_streamId);
      if (!self) co_return;
    } else {
      if (!m.m_pc) throw std::runtime_error(kNoConnection.toStdString());
      m_sender = m.m_pc->addTrack(m_track.get(), m_streamId);
    }
    m.setStatusNotifying(QStringLiteral("Sharing screen"));
    m.refreshMedia();
    if (!m.m_groupTransport) {
      co_await m.renegotiate(false);
      if (!self) co_return;
    }
  } catch (...) {
    if (!self) throw;
    if (!m_sender.isEmpty() && m.m_pc) {
      try {
        m.m_pc->removeTrack(m_sender);
      } catch (...) {
        // The connection may have gone meanwhile.
      }
    }
    m_sender.clear();
    if (m_track && m.m_groupTransport) removeFromGroup(m_track->id());
    releaseTrack(std::move(m_track));
    releaseTrack(std::move(track));
    m_streamId.clear();
    m_sourceId.reset();
    m_busy = false;
    m.refreshMedia();
    m.notifyListeners();
    throw;
  }
  fireAndForget(announce(true), QStringLiteral("call.screen.announce"));
  m_busy = false;
  m.notifyListeners();
}

QCoro::Task<> CallScreenShare::stop() {
  if (!sharing() || m_busy) co_return;
  CallManager& m = m_manager;
  const QPointer<CallManager> self(&m);
  m_busy = true;
  std::unique_ptr<WebRtcCaptureTrack> track = std::move(m_track);
  const QString sender = std::exchange(m_sender, QString());
  m_streamId.clear();
  m_sourceId.reset();
  m.m_cameraOff = m.m_local && !m.m_local->video.empty() ? m_cameraOffBeforeShare : true;
  m_cameraOffBeforeShare = false;
  m.setStatusNotifying(QStringLiteral("Screen sharing stopped"));
  m.refreshMedia();
  try {
    if (GroupCallTransport* transport = m.m_groupTransport) {
      co_await transport->removeScreenTrack(track->id());
    } else if (!sender.isEmpty() && m.m_pc) {
      m.m_pc->removeTrack(sender);
      co_await m.renegotiate(false);
    }
  } catch (...) {
    // The capture still stops and the peers are still told.
  }
  releaseTrack(std::move(track));
  if (!self) co_return;
  fireAndForget(announce(false), QStringLiteral("call.screen.announce"));
  m_busy = false;
  m.notifyListeners();
}

QCoro::Task<> CallScreenShare::switchTo(QString sourceId) {
  if (m_busy) co_return;
  if (!sharing()) {
    co_await start(sourceId);
    co_return;
  }
  if (m_sourceId == sourceId) co_return;
  CallManager& m = m_manager;
  const QPointer<CallManager> self(&m);
  m_busy = true;
  WebRtcCaptureTrack* const old = m_track.get();
  const QString oldTrackId = old->id();
  std::unique_ptr<WebRtcCaptureTrack> next;
  try {
    next = co_await capture(sourceId);
    if (!self) co_return;
    if (m_track.get() != old) {
      // The share ended or changed while this capture was made.
      releaseTrack(std::move(next));
      m_busy = false;
      co_return;
    }
    if (!next || next->kind() != QLatin1String("video")) throw std::runtime_error(kNoTrack.toStdString());
    if (GroupCallTransport* transport = m.m_groupTransport) {
      transport->replaceScreenTrack(next.get(), oldTrackId);
    } else {
      // The same sender carries it on: the announced stream id stays.
      try {
        if (m.m_pc && !m_sender.isEmpty()) m.m_pc->replaceTrack(m_sender, next.get());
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
  std::unique_ptr<WebRtcCaptureTrack> previous = std::exchange(m_track, std::move(next));
  m_sourceId = sourceId;
  m.setStatusNotifying(QStringLiteral("Sharing screen"));
  m.refreshMedia();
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

void CallScreenShare::stopForCleanup() {
  if (!sharing()) return;
  CallManager& m = m_manager;
  m_busy = true;
  std::unique_ptr<WebRtcCaptureTrack> track = std::move(m_track);
  const QString sender = std::exchange(m_sender, QString());
  m_streamId.clear();
  m_sourceId.reset();
  m_cameraOffBeforeShare = false;
  if (m.m_groupTransport) {
    removeFromGroup(track->id());
  } else if (!sender.isEmpty() && m.m_pc) {
    try {
      m.m_pc->removeTrack(sender);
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

QCoro::Task<> CallScreenShare::announce(bool sharing) {
  CallManager& m = m_manager;
  const QPointer<CallManager> self(&m);
  const QString streamId = m_streamId;
  const QString from = co_await m.resolveSelfUserId();
  if (!self) co_return;
  QJsonObject payload{{QStringLiteral("type"), QStringLiteral("screenShare")},
                      {QStringLiteral("sharing"), sharing},
                      {QStringLiteral("fromUserId"), from}};
  if (sharing && !streamId.isEmpty()) payload.insert(QStringLiteral("screenStreamId"), streamId);
  if (const std::optional<QString> callId = m.activeCallId()) payload.insert(QStringLiteral("callId"), *callId);
  co_await m.broadcast(payload);
}
