/*
 * Translates a device kind into the controller, list key and id parameter that ApiClient needs, so
 * callers work with enums alone. The functions hold no state and are not coroutines themselves:
 * each returns ApiClient's task directly, and its outcome goes straight to the caller.
 */
#include "core/services/devices/device_kind_repository.h"

#include "core/shared/models/device_kinds/detector_type.h"
#include "core/shared/services/api/api_client.h"

#include <utility>

namespace DeviceKindRepository {

// Sensors and detectors are listed through getCoversByUser() as well; only the controller and list
// key tell the kinds apart.
QCoro::Task<QList<QJsonObject>> byUser(SensorKind kind, QString userId) {
  return ApiClient::getCoversByUser(std::move(userId), SensorKindX::controller(kind), SensorKindX::listKey(kind));
}

QCoro::Task<QList<QJsonObject>> byUser(DetectorKind kind, QString userId) {
  return ApiClient::getCoversByUser(std::move(userId), DetectorKindX::controller(kind), DetectorKindX::listKey(kind));
}

QCoro::Task<QList<QJsonObject>> byUser(CoverKind kind, QString userId) {
  return ApiClient::getCoversByUser(std::move(userId), CoverKindX::controller(kind), CoverKindX::listKey(kind));
}

// Takes the controller and key from the description itself, so no enum value is needed for the
// type.
QCoro::Task<QList<QJsonObject>> byUser(const DetectorTypeMeta& type, QString userId) {
  return ApiClient::getCoversByUser(std::move(userId), type.controller, type.listKey);
}

namespace {
// Opening, closing and stopping differ only in the word. Both ids are QStrings, so swapping userId
// and deviceId would still compile; keep the user first.
QCoro::Task<> coverCommand(CoverKind kind, const QString& word, QString userId, QString deviceId) {
  return ApiClient::coverCommand(CoverKindX::controller(kind), CoverKindX::idParam(kind), word, std::move(userId),
                                 std::move(deviceId));
}
}  // namespace

QCoro::Task<> openCover(CoverKind kind, QString userId, QString deviceId) {
  return coverCommand(kind, QStringLiteral("open"), std::move(userId), std::move(deviceId));
}

QCoro::Task<> closeCover(CoverKind kind, QString userId, QString deviceId) {
  return coverCommand(kind, QStringLiteral("close"), std::move(userId), std::move(deviceId));
}

QCoro::Task<> stopCover(CoverKind kind, QString userId, QString deviceId) {
  return coverCommand(kind, QStringLiteral("stop"), std::move(userId), std::move(deviceId));
}

// Needs its own API call because it carries a number; the position is passed on unaltered.
QCoro::Task<> setCoverPosition(CoverKind kind, QString userId, QString deviceId, int position) {
  return ApiClient::coverSetPosition(CoverKindX::controller(kind), CoverKindX::idParam(kind), std::move(userId),
                                     std::move(deviceId), position);
}

}  // namespace DeviceKindRepository
