#include "core/services/user_location_service.h"

UserLocationService& UserLocationService::instance() {
  static UserLocationService service;
  return service;
}

QCoro::Task<> UserLocationService::syncFromServer(bool trackingOn) {
  m_trackingOn = trackingOn;
  ++m_syncCount;
  co_return;
}
