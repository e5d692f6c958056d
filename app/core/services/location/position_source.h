#pragma once

// The computer's position: GeoClue over D-Bus on Linux where it runs,
// unavailable otherwise; tests give positions of their own.

#include <QDateTime>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

struct PositionFix {
  double latitude = 0;
  double longitude = 0;
  std::optional<double> accuracyMeters;
  std::optional<double> altitudeMeters;
  std::optional<double> speedMetersPerSecond;
  QDateTime timestampUtc;
};

enum class LocationPermission { denied, deniedForever, whileInUse, always };

// Ends its stream when destroyed.
class PositionSubscription {
public:
  virtual ~PositionSubscription() = default;
};

class PositionSource {
public:
  virtual ~PositionSource() = default;
  virtual QCoro::Task<bool> isServiceEnabled() = 0;
  virtual QCoro::Task<LocationPermission> checkPermission() = 0;
  virtual QCoro::Task<LocationPermission> requestPermission() = 0;
  virtual QCoro::Task<std::optional<PositionFix>> lastKnownPosition() = 0;
  // High accuracy; throws when no fix comes.
  virtual QCoro::Task<PositionFix> currentPosition() = 0;
  // Every new position (high accuracy, no distance filter) while the
  // subscription lives; throws when the stream cannot start.
  virtual std::unique_ptr<PositionSubscription> listen(std::function<void(const PositionFix&)> onPosition) = 0;
};

// GeoClue when it answers on the system bus, else a source whose service is off.
std::unique_ptr<PositionSource> createPlatformPositionSource();
