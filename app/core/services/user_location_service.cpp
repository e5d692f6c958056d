#include "core/services/user_location_service.h"

UserLocationService& UserLocationService::instance() {
  static UserLocationService service;
  return service;
}
