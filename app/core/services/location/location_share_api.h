#pragma once

// The user's location-sharing state on the server ("/UserLocation/share").
// The privacy screens edit it; the tracker holds the last one read.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

struct LocationSharingConsumer {
  QString userId;
  QString displayName;
  bool operator==(const LocationSharingConsumer&) const = default;
};

struct LocationSharingState {
  bool enabled = false;
  QString precision = QStringLiteral("exact");
  int defaultExpiryHours = 0;
  QList<LocationSharingConsumer> consumers;

  // Read leniently from the server's answer; missing parts keep the empty state's values.
  static LocationSharingState fromJson(const QJsonObject& json);
  // The grants in force; the server lists no others.
  const QList<LocationSharingConsumer>& activeConsumers() const { return consumers; }
  bool operator==(const LocationSharingState&) const = default;
};

class LocationShareApi {
public:
  // Throws on failure.
  static QCoro::Task<LocationSharingState> getState();
};
