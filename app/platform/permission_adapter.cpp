#include "platform/permission_adapter.h"

namespace {
std::unique_ptr<PermissionAdapter>& permissionAdapterSlot() {
  static std::unique_ptr<PermissionAdapter> adapter;
  return adapter;
}
}  // namespace

PermissionAdapter& PermissionAdapter::instance() {
  auto& slot = permissionAdapterSlot();
  if (!slot) slot = std::make_unique<MissingPermissionAdapter>();
  return *slot;
}

void PermissionAdapter::setInstance(std::unique_ptr<PermissionAdapter> adapter) {
  permissionAdapterSlot() = std::move(adapter);
}

QCoro::Task<PermissionState> MissingPermissionAdapter::status(AppPermission) {
  throw PermissionServiceMissing();
  co_return PermissionState::denied;
}

QCoro::Task<PermissionState> MissingPermissionAdapter::request(AppPermission) {
  throw PermissionServiceMissing();
  co_return PermissionState::denied;
}

QCoro::Task<> MissingPermissionAdapter::openAppSettings() {
  throw PermissionServiceMissing();
  co_return;
}
