#include "core/services/cameras/local_camera_host_service.h"

#include "core/runtime/async.h"

#include <exception>

struct LocalCameraHostService::Running {
  Completer<bool> done;
};

LocalCameraHostService& LocalCameraHostService::instance() {
  static LocalCameraHostService service;
  return service;
}

QCoro::Task<> LocalCameraHostService::initialize(QString deviceId, QString deviceName, QString userId) {
  if (m_initialized) co_return;
  if (auto running = m_running) {
    co_await running->done.future();
    co_return;
  }
  auto running = std::make_shared<Running>();
  m_running = running;
  try {
    co_await start(std::move(deviceId), std::move(deviceName), std::move(userId));
  } catch (...) {
    if (m_running == running) m_running.reset();
    running->done.fail(std::current_exception());
    throw;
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

void LocalCameraHostService::resetForTests() {
  m_running.reset();
  m_initialized = false;
  m_starts = 0;
  m_deviceId.clear();
  m_deviceName.clear();
  m_userId.clear();
}
