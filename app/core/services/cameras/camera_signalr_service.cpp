#include "core/services/cameras/camera_signalr_service.h"

#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/signalr/api_hub_options.h"

namespace CameraHost {

CameraSignalRService::CameraSignalRService(QObject* parent) : QObject(parent) {}

CameraSignalRService::~CameraSignalRService() {
  m_listeners.clear();
  if (m_hub) {
    m_hub->disconnect(this);
    fireAndForget(stopHubQuietly(std::move(m_hub)), QStringLiteral("camera_host_hub.end"));
  }
}

void CameraSignalRService::addListener(QObject* owner, Listener listener) {
  for (const Registered& r : m_listeners)
    if (r.owner == owner) return;
  m_listeners.append({owner, std::move(listener)});
}

void CameraSignalRService::tell(bool connected) {
  const QList<Registered> listeners = m_listeners;
  for (const Registered& r : listeners)
    if (r.owner && r.listener) r.listener(connected);
}

void CameraSignalRService::dispatch(const QString& event, const QJsonArray& arguments) {
  const std::optional<CameraHub::Event> e = CameraHub::readEvent(CameraHub::Side::host, event, arguments);
  if (!e) return;
  const auto is = [&event](const char* name) { return event.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
  const Handler* handler = is("ReceiveCameraStreamRequest") ? &m_handlers.onStreamRequest
                           : is("ReceiveCameraOffer")       ? &m_handlers.onOffer
                           : is("ReceiveCameraAnswer")      ? &m_handlers.onAnswer
                           : is("ReceiveCameraIceCandidate") ? &m_handlers.onIceCandidate
                                                             : &m_handlers.onStreamEnd;
  if (*handler) (*handler)(e->senderId, e->cameraId, e->payload);
}

QCoro::Task<> CameraSignalRService::connect(QString deviceId, Handlers handlers, QObject* listenerOwner,
                                            Listener listener) {
  QPointer<CameraSignalRService> self(this);
  if (m_hub || m_building) {
    addListener(listenerOwner, std::move(listener));
    if (!m_hub) co_return;  // being built: its outcome reaches the listener
    if (m_hub->isConnected()) {
      for (const Registered& r : m_listeners)
        if (r.owner == listenerOwner && r.listener) r.listener(true);
      co_return;
    }
    if (m_hub->state() == HubState::disconnected) co_await startWithRefresh(m_hub.get());
    co_return;
  }
  m_building = true;
  const AuthSession session = co_await AuthStorage::readLive();
  if (!self) co_return;
  if (session.userId.value_or(QString()).isEmpty()) {
    m_building = false;
    co_return;
  }
  QUrl url;
  try {
    url = CameraHub::hubUrl(deviceId);
  } catch (...) {
    m_building = false;
    throw;
  }
  addListener(listenerOwner, std::move(listener));
  m_handlers = std::move(handlers);
  m_hub = std::make_unique<HubConnection>(CameraHub::hubOptions(url), this);
  m_building = false;
  HubConnection* hub = m_hub.get();
  for (const QString& event : CameraHub::eventsOf(CameraHub::Side::host))
    hub->onArguments(event, this, [this, event](const QJsonArray& args) { dispatch(event, args); });
  QObject::connect(hub, &HubConnection::reconnected, this, [this] { tell(true); });
  QObject::connect(hub, &HubConnection::closed, this, [this] { tell(false); });
  co_await startWithRefresh(hub);
}

QCoro::Task<> CameraSignalRService::startWithRefresh(QPointer<HubConnection> hub) {
  QPointer<CameraSignalRService> self(this);
  try {
    co_await hub->start();
    if (self) tell(true);
    co_return;
  } catch (...) {
    // One refresh of the session and one more start.
  }
  std::exception_ptr failure;
  try {
    co_await ApiClient::refreshToken();
    if (!hub) throw CameraHubError(QStringLiteral("Camera hub not connected"));
    co_await hub->start();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (!failure) {
    tell(true);
    co_return;
  }
  if (m_hub && m_hub.get() == hub.data()) {
    std::unique_ptr<HubConnection> dropped = std::move(m_hub);
    dropped->disconnect(this);
    co_await stopHubQuietly(std::move(dropped));
    if (!self) co_return;
  }
  tell(false);
  std::rethrow_exception(failure);
}

QCoro::Task<> CameraSignalRService::waitForConnected(QPointer<HubConnection> hub) {
  if (hub && hub->isConnected()) co_return;
  QPointer<CameraSignalRService> self(this);
  Clock& clock = Clock::instance();
  const qint64 startedAt = clock.nowMsSinceEpoch();
  std::exception_ptr lastError;
  while (true) {
    if (!self || !hub) throw CameraHubError(QStringLiteral("Camera hub not connected"));
    if (hub->isConnected()) co_return;
    if (hub->state() == HubState::disconnected) {
      try {
        co_await hub->start();
        if (self && hub && hub->isConnected()) tell(true);
        continue;
      } catch (...) {
        lastError = std::current_exception();
      }
    }
    if (clock.nowMsSinceEpoch() - startedAt > connectBudget.count()) {
      if (lastError) std::rethrow_exception(lastError);
      throw CameraHubError(QStringLiteral("Timed out waiting for camera hub connection"));
    }
    co_await delay(retryPause);
  }
}

QCoro::Task<> CameraSignalRService::invoke(QString method, QJsonArray arguments) {
  if (!m_hub) throw CameraHubError(QStringLiteral("Camera hub not connected"));
  QPointer<HubConnection> hub(m_hub.get());
  co_await waitForConnected(hub);
  if (const std::optional<QString> error = CameraHub::nullArgumentError(method, arguments))
    throw CameraHubError(*error);
  if (!hub) throw CameraHubError(QStringLiteral("Camera hub not connected"));
  (void)co_await hub->invoke(method, arguments);
}

QCoro::Task<> CameraSignalRService::respondToStreamRequest(QString requesterId, bool accepted, QJsonObject payload) {
  const QJsonArray arguments{requesterId, accepted, payload};
  co_await invoke(QStringLiteral("RespondToCameraStreamRequest"), arguments);
}

QCoro::Task<> CameraSignalRService::sendAnswer(QString requesterId, QJsonObject payload) {
  const QJsonArray arguments{requesterId, payload};
  co_await invoke(QStringLiteral("SendCameraAnswerToCamera"), arguments);
}

QCoro::Task<> CameraSignalRService::sendIceCandidate(QString requesterId, QJsonObject payload) {
  const QJsonArray arguments{requesterId, payload};
  co_await invoke(QStringLiteral("SendCameraIceCandidate"), arguments);
}

QCoro::Task<> CameraSignalRService::dispose() {
  m_listeners.clear();
  m_handlers = {};
  if (!m_hub) co_return;
  std::unique_ptr<HubConnection> hub = std::move(m_hub);
  hub->disconnect(this);
  co_await stopHubQuietly(std::move(hub));
}

}  // namespace CameraHost
