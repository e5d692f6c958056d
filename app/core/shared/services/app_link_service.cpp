#include "core/shared/services/app_link_service.h"

AppLinkService& AppLinkService::instance() {
  static AppLinkService service;
  return service;
}
