#pragma once

// The application's side of the car head-unit channel "halvix/car". No car
// integration exists on the desktop: registering adds no handler to the
// channel registry (so the channel reads as having no native side) and
// answers false.
//
// The bridge's methods are plain handlers a native side would call; they
// never show or announce anything.

#include <QVariant>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

inline constexpr const char* carChannelName = "halvix/car";
bool registerCarChannel();
bool carChannelRegistered();

namespace CarBridge {
// "runShortcut" {"id"} → {"ok", "spoken"}.
QCoro::Task<QVariantMap> runShortcut(QVariantMap arguments);
// "listShortcuts" → {"shortcuts": [{"id", "name"}, …]}, freshly read.
QCoro::Task<QVariantMap> listShortcuts();
// Either of the two by method name; null for any other method.
QCoro::Task<QVariant> handle(QString method, QVariant arguments);
}  // namespace CarBridge
