#pragma once

// Asks for an operating-system permission with the application's own
// explanation first, and leads the user to the system settings when the
// permission was refused for good.

#include "core/runtime/clock.h"
#include "platform/permission_adapter.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

// How long the settings flow waits before it reads the state again.
inline constexpr Millis kPermissionSettingsRecheck{600};

// True when the permission is granted (also in a limited form), or when the
// platform has no permission service. Failures of the platform other than a
// missing service reach the caller.
QCoro::Task<bool> ensurePermission(QWidget* context, AppPermission permission, QString message,
                                   QString settingsMessage);

// The permission dialog alone: true only for "Give access".
QCoro::Task<bool> askPermissionDialog(QWidget* context, QString message);
