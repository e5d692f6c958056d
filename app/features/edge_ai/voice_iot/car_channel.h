#pragma once

// The application's side of the car head-unit channel "halvix/car": a car
// integration on the native side calls in, the application answers. The
// seventeen methods switch sockets, run shortcuts, read the home and talk to
// the assistant; every answer is a map, every failure inside a method an
// error answer, and a method outside the table "unimplemented". No native
// side exists on the desktop, so nobody calls it here; the handler is
// installed all the same, so an integration (or a test) finds it.

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

inline constexpr const char* carChannelName = "halvix/car";

// Installs the handler on the channel; true once installed.
bool registerCarChannel();
// The entry of a start without the window: the application's root must
// exist; then the channel is registered. False without a root.
bool carMain();

namespace CarBridge {
// One call as the channel hands it; throws PlatformException
// ("unimplemented") for a method outside the table.
QCoro::Task<QVariantMap> handle(QString method, QVariant arguments);
// "runShortcut" {"id"} → {"ok", "spoken"}.
QCoro::Task<QVariantMap> runShortcut(QVariantMap arguments);
// "listShortcuts" → {"shortcuts": [{"id", "name"}, …]}, freshly read.
QCoro::Task<QVariantMap> listShortcuts();
}  // namespace CarBridge
