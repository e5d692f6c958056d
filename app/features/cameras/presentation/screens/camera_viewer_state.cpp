#include "features/cameras/presentation/screens/camera_viewer_state.h"

#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/services/cameras/camera_frame_service.h"
#include "core/services/cameras/cameras_service.h"
#include "core/services/lan/lan_camera_resolver.h"
#include "features/cameras/data/camera_stream_trust.h"
#include "l10n/keys/cameras.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <exception>
#include <utility>

namespace {

// The reply's first verdict: true once a LAN camera answered the stream's
// request with 200, false on an error, an abort (a certificate the pin does
// not allow), another status or no answer in time.
QCoro::Task<bool> lanStreamAnswered(QPointer<QNetworkReply> reply, Millis limit) {
  if (!reply) co_return false;
  Completer<bool> answer;
  auto judge = [answer, reply]() mutable {
    if (!reply) return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.complete(reply->error() == QNetworkReply::NoError && status == 200);
  };
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, judge);
  QObject::connect(reply, &QNetworkReply::errorOccurred, reply, [answer]() mutable { answer.complete(false); });
  QObject::connect(reply, &QNetworkReply::finished, reply, [answer]() mutable { answer.complete(false); });
  QObject::connect(reply, &QObject::destroyed, [answer]() mutable { answer.complete(false); });
  ClockTimer timer = Clock::instance().startTimer(limit, false, reply, [answer]() mutable { answer.complete(false); });
  const bool ok = co_await answer.future();
  timer.cancel();
  co_return ok;
}

}  // namespace

CameraViewerState::CameraViewerState(CameraViewerPorts ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)) {
  if (!m_ports.makeManager) m_ports.makeManager = [] { return makeViewerCameraLink(); };
  if (!m_ports.makeRenderer) m_ports.makeRenderer = [] { return makeViewerRenderer(); };
  if (!m_ports.makePlayer) m_ports.makePlayer = [] { return makeViewerStreamPlayer(); };
  if (!m_ports.notifierFor)
    m_ports.notifierFor = [](const QString& id) { return CameraFrameService::instance().notifierFor(id); };
  if (!m_ports.ensureConnected)
    m_ports.ensureConnected = [] { fireAndForget(CameraFrameService::instance().ensureConnected(), QStringLiteral("cameras.viewer.frames")); };
  if (!m_ports.mode) m_ports.mode = [] { return ConnectivityController::instance().mode(); };
  if (!m_ports.replaceRoute) m_ports.replaceRoute = [](const QString&) {};
  m_manager = m_ports.makeManager();
  m_renderer = m_ports.makeRenderer();
}

CameraViewerState::~CameraViewerState() {
  // The player first, then the manager's listener, the stream, the renderer.
  if (m_player) {
    disconnect(m_player.get(), nullptr, this, nullptr);
    m_player->release();
    m_player.reset();
  }
  m_network.reset();
  if (m_listening) {
    disconnect(m_manager.get(), &ChangeNotifier::changed, this, nullptr);
    m_listening = false;
  }
  // The host hears that the stream ended; the manager goes once it has.
  RemoteCameraLink* link = m_manager.release();
  fireAndForget(
      [](RemoteCameraLink* l) -> QCoro::Task<> {
        std::unique_ptr<RemoteCameraLink> owned(l);
        co_await owned->stopStream();
      }(link),
      QStringLiteral("cameras.viewer.stop"));
  m_renderer->dispose();
}

void CameraViewerState::setArguments(const QVariant& arguments) {
  QString name;
  QString id;
  if (arguments.metaType() == QMetaType::fromType<CameraItem>()) {
    const CameraItem camera = arguments.value<CameraItem>();
    name = camera.name;
    id = camera.id;
    m_camera = camera;
  } else if (arguments.typeId() == QMetaType::QVariantMap) {
    const QVariantMap map = arguments.toMap();
    auto member = [&map](const char* first, const char* second) {
      const QVariant v = map.contains(QLatin1String(first)) ? map.value(QLatin1String(first))
                                                            : map.value(QLatin1String(second));
      return v.isNull() ? QString() : v.toString();
    };
    name = member("name", "cameraName");
    id = member("cameraId", "id");
  } else if (arguments.isValid() && !arguments.isNull()) {
    id = arguments.toString();
  }
  m_cameraName = name;
  if (!id.isEmpty()) m_cameraId = id;
  // The frame connection waits for the role check of the load.
  if (m_roleChecked) applyId(m_cameraId);
  emit changed();
}

void CameraViewerState::applyId(const QString& id) {
  if (id.isEmpty() || id == m_appliedId) return;
  m_appliedId = id;
  m_frameNotifier = m_ports.notifierFor(id);
  m_ports.ensureConnected();
}

void CameraViewerState::start() {
  QPointer<CameraViewerState> self(this);
  fireAndForget(
      [](QPointer<CameraViewerState> s) -> QCoro::Task<> {
        try {
          co_await s->m_renderer->initialize();
        } catch (...) {
          co_return;  // the screen then never uses WebRTC
        }
        if (!s) co_return;
        s->m_renderersInitialized = true;
        emit s->changed();
      }(self),
      QStringLiteral("cameras.viewer.renderer"));
  if (!m_listening) {
    connect(m_manager.get(), &ChangeNotifier::changed, this, &CameraViewerState::onManagerChanged);
    m_listening = true;
  }
}

QCoro::Task<> CameraViewerState::load() {
  QPointer<CameraViewerState> self(this);
  const AppLocalizations& t = AppLocalizationScope::instance().current();
  if (m_cameraId.isEmpty()) {
    m_loading = false;
    m_error = t.text(tx::camerasViewerMissingId);
    emit changed();
    co_return;
  }
  bool failed = false;
  try {
    const AuthSession session = co_await AuthStorage::read();
    if (!self) co_return;
    if (session.token.value_or(QString()).isEmpty()) {
      m_ports.replaceRoute(QStringLiteral("/login"));
      co_return;
    }
    const QString role = session.role.value_or(QString());
    for (const char* support : supportRoles) {
      if (role == QLatin1String(support)) {
        m_loading = false;
        m_error = AppLocalizationScope::instance().current().text(tx::camerasViewerSupportBlocked);
        emit changed();
        co_return;
      }
    }
    m_roleChecked = true;
    applyId(m_cameraId);
    if (m_useWebRTC && m_renderersInitialized) co_await webrtcRoute();
    else co_await httpRoute();
  } catch (...) {
    failed = true;
  }
  if (self && failed) toFrames();
}

QCoro::Task<> CameraViewerState::rest() {
  if (m_player) {
    disconnect(m_player.get(), nullptr, this, nullptr);
    m_player->release();
    m_player.reset();
  }
  m_loading = true;
  emit changed();
  co_await m_manager->stopStream();
}

QCoro::Task<> CameraViewerState::webrtcRoute() {
  QPointer<CameraViewerState> self(this);
  bool failed = false;
  try {
    co_await m_manager->initialize();
    if (!self) co_return;
    const QString id = m_cameraId;
    co_await m_manager->startStream(id);
  } catch (...) {
    failed = true;
  }
  if (!self) co_return;
  if (!failed) {
    // A failure the manager reported meanwhile already moved on.
    if (!m_useWebRTC) co_return;
    m_loading = false;
    m_useFrames = false;
    m_error.reset();
    emit changed();
    co_return;
  }
  if (!m_useWebRTC) co_return;
  m_useWebRTC = false;
  co_await httpRoute();
}

void CameraViewerState::onManagerChanged() {
  if (!m_listening) return;
  VideoRenderer* stream = m_manager->remoteStream();
  if (stream && stream != m_renderer->source()) m_renderer->setSource(stream);
  if (m_manager->state() == CameraStreamState::error && m_useWebRTC) {
    m_useWebRTC = false;
    fireAndForget(httpRoute(), QStringLiteral("cameras.viewer.http"));
  }
  emit changed();
}

QCoro::Task<> CameraViewerState::httpRoute() {
  QPointer<CameraViewerState> self(this);
  const bool lan = co_await tryLan();
  if (!self || lan) co_return;
  bool opened = false;
  try {
    const AuthSession session = co_await AuthStorage::read();
    if (!self) co_return;
    const QString userId = session.userId.value_or(QString());
    const QString id = m_cameraId;
    const QString address = co_await CamerasService::streamUrl(userId, id);
    if (!self) co_return;
    std::unique_ptr<CameraStreamPlayer> player = m_ports.makePlayer();
    QString error;
    if (player->initialize(QUrl(address), {}, &error)) opened = openPlayer(std::move(player), false);
  } catch (...) {
    opened = false;
  }
  if (self && !opened) toFrames();
}

QCoro::Task<bool> CameraViewerState::tryLan() {
  if (!m_camera) co_return false;
  QPointer<CameraViewerState> self(this);
  const LanCameraResolver& resolver = LanCameraResolver::instance();
  const LanCameraTarget target = resolver.resolve(*m_camera, m_ports.mode());
  if (target.transport != LanCameraTransport::httpMjpeg || !target.url) co_return false;
  // Without a pin nothing proves the answer comes from the camera.
  const std::optional<QString> probe = target.httpsTrustProbe();
  if (!target.hasCert() || !probe) co_return false;
  const QUrl probeAddress(*probe);
  const QString pin = *target.certSha256;
  const CameraTrustDecision decision = co_await CameraStreamTrust::probeHttps(probeAddress, pin);
  if (!self || !decision.ok) co_return false;
  try {
    const LanCameraResolver::Headers headers = co_await resolver.streamHeaders(target);
    if (!self) co_return false;
    if (!m_network) m_network = std::make_unique<QNetworkAccessManager>();
    // The pin is checked again on this connection, before the request goes out.
    QPointer<QNetworkReply> reply = resolver.openStream(*m_network, target, headers);
    if (!reply) co_return false;
    const Millis limit = lanAnswerLimit;
    const bool answered = co_await lanStreamAnswered(reply, limit);
    if (!self || !reply) co_return false;
    if (!answered) {
      reply->abort();
      reply->deleteLater();
      co_return false;
    }
    std::unique_ptr<CameraStreamPlayer> player = m_ports.makePlayer();
    QString error;
    if (!player->initializeMjpeg(reply, &error)) co_return false;
    co_return openPlayer(std::move(player), true);
  } catch (...) {
    co_return false;
  }
}

bool CameraViewerState::openPlayer(std::unique_ptr<CameraStreamPlayer> player, bool lan) {
  QString error;
  player->setLooping(true);
  player->setVolume(1.0);
  if (!player->play(&error)) {
    player->release();
    return false;
  }
  if (m_player) m_player->release();
  m_player = std::move(player);
  connect(m_player.get(), &CameraStreamPlayer::frameArrived, this, &CameraViewerState::frameArrived);
  connect(m_player.get(), &CameraStreamPlayer::failed, this, [this] { toFrames(); });
  m_usedLan = lan;
  m_loading = false;
  m_useFrames = false;
  m_error.reset();
  emit changed();
  return true;
}

void CameraViewerState::toFrames() {
  if (m_useFrames && !m_player) return;  // a failing pipeline reports more than once
  m_ports.ensureConnected();
  if (m_player) {
    // This may run inside the player's own signal: it goes later.
    CameraStreamPlayer* spent = m_player.release();
    disconnect(spent, nullptr, this, nullptr);
    spent->release();
    spent->deleteLater();
  }
  m_loading = false;
  m_useFrames = true;
  m_error.reset();
  emit changed();
}

void CameraViewerState::toggleVideo() {
  m_manager->setVideoEnabled(!m_manager->videoEnabled());
  emit changed();
}

void CameraViewerState::toggleAudio() {
  m_manager->setAudioEnabled(!m_manager->audioEnabled());
  emit changed();
}
