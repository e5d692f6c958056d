#include "core/shared/services/signalr/camera_signalr_service.h"

#include "core/runtime/async.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/signalr/api_hub_options.h"

#include <QPointer>

namespace CameraViewer {

CameraSignalRService::CameraSignalRService(QObject* parent) : QObject(parent) {}

CameraSignalRService::~CameraSignalRService() {
  if (m_hub) {
    m_hub->disconnect(this);
    fireAndForget(stopHubQuietly(std::move(m_hub)), QStringLiteral("camera_viewer_hub.end"));
  }
}

void CameraSignalRService::report(bool connected) {
  if (m_handlers.onConnectionState) m_handlers.onConnectionState(connected);
}

void CameraSignalRService::dispatch(const QString& event, const QJsonArray& arguments) {
  const std::optional<CameraHub::Event> e = CameraHub::readEvent(CameraHub::Side::viewer, event, arguments);
  if (!e) return;
  const auto is = [&event](const char* name) { return event.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
  if (is("ReceiveCameraStreamResponse")) {
    if (m_handlers.onStreamResponse) m_handlers.onStreamResponse(e->senderId, e->accepted, e->payload);
  } else if (is("ReceiveCameraAnswer")) {
    if (m_handlers.onAnswer) m_handlers.onAnswer(e->senderId, e->payload);
  } else if (is("ReceiveCameraIceCandidate")) {
    if (m_handlers.onIceCandidate) m_handlers.onIceCandidate(e->senderId, e->payload);
  } else if (m_handlers.onStreamEnd) {
    m_handlers.onStreamEnd(e->senderId, e->payload);
  }
}

QCoro::Task<> CameraSignalRService::connect(Handlers handlers) {
  QPointer<CameraSignalRService> self(this);
  const AuthSession session = co_await AuthStorage::readLive();
  if (!self || session.userId.value_or(QString()).isEmpty()) co_return;
  const QUrl url = CameraHub::hubUrl();
  m_handlers = std::move(handlers);
  if (m_hub) {
    std::unique_ptr<HubConnection> old = std::move(m_hub);
    old->disconnect(this);
    fireAndForget(stopHubQuietly(std::move(old)), QStringLiteral("camera_viewer_hub.replace"));
  }
  auto owned = std::make_unique<HubConnection>(CameraHub::hubOptions(url), this);
  QPointer<HubConnection> hub(owned.get());
  for (const QString& event : CameraHub::eventsOf(CameraHub::Side::viewer))
    hub->onArguments(event, this, [this, event](const QJsonArray& args) { dispatch(event, args); });
  QObject::connect(hub, &HubConnection::reconnected, this, [this] { report(true); });
  QObject::connect(hub, &HubConnection::closed, this, [this] { report(false); });

  std::exception_ptr firstError;
  try {
    co_await hub->start();
  } catch (...) {
    firstError = std::current_exception();
  }
  if (firstError) {
    bool refreshed = false;
    try {
      refreshed = co_await ApiClient::tryRefreshToken() == RefreshOutcome::refreshed;
    } catch (...) {
      refreshed = false;
    }
    if (refreshed && hub) {
      try {
        co_await hub->start();
        firstError = nullptr;
      } catch (...) {
        // The first start's error is the one reported.
      }
    }
  }
  if (!self) co_return;
  if (firstError || !hub) {
    if (hub) {
      hub->disconnect(this);
      co_await stopHubQuietly(std::move(owned));
    }
    if (self) report(false);
    if (firstError) std::rethrow_exception(firstError);
    co_return;
  }
  m_hub = std::move(owned);
  report(true);
}

QCoro::Task<> CameraSignalRService::waitForConnected(QPointer<HubConnection> hub) {
  if (hub && hub->isConnected()) co_return;
  Clock& clock = Clock::instance();
  const qint64 startedAt = clock.nowMsSinceEpoch();
  std::exception_ptr lastError;
  size_t tries = 0;
  while (hub && !hub->isConnected()) {
    if (clock.nowMsSinceEpoch() - startedAt > connectBudget.count()) break;
    if (hub->state() != HubState::disconnected) {
      co_await delay(retryPause);
      continue;
    }
    if (tries >= startPauses.size()) break;
    const Millis pause = startPauses[tries++];
    bool failed = false;
    try {
      co_await hub->start();
    } catch (...) {
      lastError = std::current_exception();
      failed = true;
    }
    if (failed) co_await delay(pause);
  }
  if (hub && hub->isConnected()) co_return;
  if (lastError) std::rethrow_exception(lastError);
  throw CameraHubError(QStringLiteral("Timed out waiting for camera hub connection"));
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

QCoro::Task<> CameraSignalRService::requestStream(QString cameraId) {
  const QJsonArray arguments{cameraId, QJsonObject()};
  co_await invoke(QStringLiteral("RequestCameraStream"), arguments);
}

QCoro::Task<> CameraSignalRService::sendOffer(QString cameraId, QJsonObject payload) {
  const QJsonArray arguments{cameraId, payload};
  co_await invoke(QStringLiteral("SendCameraOffer"), arguments);
}

QCoro::Task<> CameraSignalRService::sendIceCandidate(QString cameraId, QJsonObject payload) {
  const QJsonArray arguments{cameraId, payload};
  co_await invoke(QStringLiteral("SendCameraIceCandidate"), arguments);
}

QCoro::Task<> CameraSignalRService::sendStreamEnd(QString cameraId) {
  const QJsonArray arguments{cameraId, QJsonObject()};
  co_await invoke(QStringLiteral("SendCameraStreamEnd"), arguments);
}

QCoro::Task<> CameraSignalRService::dispose() {
  if (!m_hub) co_return;
  std::unique_ptr<HubConnection> hub = std::move(m_hub);
  co_await stopHubQuietly(std::move(hub));
}

}  // namespace CameraViewer
