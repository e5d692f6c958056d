#include "core/services/cameras/local_camera_host_service.h"

#include "core/runtime/async.h"

#include <exception>

struct LocalCameraHostService::Running {
  Completer<bool> done;
};

LocalCameraHostService::LocalCameraHostService(AccountSession::Key) {}

LocalCameraHostService& LocalCameraHostService::instance() { return AccountSession::current().get<LocalCameraHostService>(); }

QCoro::Task<> LocalCameraHostService::initialize(QString deviceId, QString deviceName, QString userId) {
  if (m_initialized) co_return;
  if (auto running = m_running) {
    co_await running->done.future();
    co_return;
  }
  const SessionGuard account;
  auto running = std::make_shared<Running>();
  m_running = running;
  try {
    co_await start(std::move(deviceId), std::move(deviceName), std::move(userId));
  } catch (...) {
    if (account && m_running == running) m_running.reset();
    running->done.fail(std::current_exception());
    throw;
  }
  if (!account) {
    // The account's session ended meanwhile: its host is gone.
    running->done.complete(false);
    co_return;
  }
  if (m_running == running) {
    m_running.reset();
    m_initialized = true;
  }
  running->done.complete(true);
}

QCoro::Task<> LocalCameraHostService::start(QString deviceId, QString deviceName, QString userId) {
  ++m_starts;
  m_deviceId = std::move(deviceId);
  m_deviceName = std::move(deviceName);
  m_userId = std::move(userId);
  co_return;
}

