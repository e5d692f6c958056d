/*
 * Looks up and replaces the permission adapter through the current app root; the fallback throws
 * PermissionServiceMissing from all three of its calls.
 */
#include "platform/permission_adapter.h"

#include "core/runtime/service_owner.h"

PermissionAdapter& PermissionAdapter::instance() {
  return AppRoot::current().port<PermissionAdapter, MissingPermissionAdapter>();
}

void PermissionAdapter::setInstance(std::unique_ptr<PermissionAdapter> adapter) {
  AppRoot::current().setPort(std::move(adapter));
}

QCoro::Task<PermissionState> MissingPermissionAdapter::status(AppPermission) {
  throw PermissionServiceMissing();
  // Not reached; it makes this a coroutine, so the exception surfaces at co_await and not at the
  // call.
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
