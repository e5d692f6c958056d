#pragma once

// The operating system's permission prompts (camera, microphone). Linux
// grants media devices without a per-application prompt, so the default
// adapter reports that there is no permission service at all and the
// callers go on as if granted; tests install their own.

#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>

enum class AppPermission { camera, microphone };

enum class PermissionState { granted, limited, denied, permanentlyDenied, restricted };

// The platform has no permission service to ask.
class PermissionServiceMissing : public std::runtime_error {
public:
  PermissionServiceMissing() : std::runtime_error("no permission service on this platform") {}
};

class PermissionAdapter {
public:
  virtual ~PermissionAdapter() = default;
  // Each may throw PermissionServiceMissing, or any failure of the platform.
  virtual QCoro::Task<PermissionState> status(AppPermission permission) = 0;
  // Shows the system prompt and answers what the user chose.
  virtual QCoro::Task<PermissionState> request(AppPermission permission) = 0;
  // Opens the application's page of the system settings.
  virtual QCoro::Task<> openAppSettings() = 0;

  static PermissionAdapter& instance();
  // Null restores the platform's own.
  static void setInstance(std::unique_ptr<PermissionAdapter> adapter);
};

// No permission service: every question throws PermissionServiceMissing.
class MissingPermissionAdapter final : public PermissionAdapter {
public:
  QCoro::Task<PermissionState> status(AppPermission) override;
  QCoro::Task<PermissionState> request(AppPermission) override;
  QCoro::Task<> openAppSettings() override;
};
