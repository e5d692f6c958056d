#pragma once

// Who may see this account's location: the grants under "/UserLocation/share",
// one per other user, each with a precision and an optional end. Sharing is
// on while at least one grant has not ended. The privacy screens edit the
// grants; the tracker keeps the last state read for the other screens.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

enum class LocationSharingPrecision { exact, approximate };

// "exact" or "approximate", as the server takes it.
QString locationSharingPrecisionName(LocationSharingPrecision precision);

struct LocationShareConsumer {
  QString grantId;
  QString consumerId;
  QString displayName;
  std::optional<QDateTime> expiresAt;  // UTC; none: no end
  LocationSharingPrecision precision = LocationSharingPrecision::exact;

  // Ended by the clock's time; a grant without an end never ends.
  bool isExpired() const;
  bool operator==(const LocationShareConsumer&) const = default;
};

struct LocationSharingState {
  bool sharingEnabled = false;
  // Every user grant, ended ones too, in the server's order.
  QList<LocationShareConsumer> consumers;
  LocationSharingPrecision precision = LocationSharingPrecision::exact;

  QList<LocationShareConsumer> activeConsumers() const;
  LocationSharingState copyWith(std::optional<bool> sharingEnabled = std::nullopt,
                                std::optional<QList<LocationShareConsumer>> consumers = std::nullopt,
                                std::optional<LocationSharingPrecision> precision = std::nullopt) const;
  bool operator==(const LocationSharingState&) const = default;
};

// The server's grant list read leniently: non-objects and grants to other
// kinds than "user" (a missing kind is a user) are skipped, as are grants
// without a consumer.
LocationSharingState locationShareStateFromGrants(const QJsonArray& grants);
LocationShareConsumer locationShareConsumerFromGrant(const QJsonObject& grant);
// "approximate" or "city" in any case; anything else is exact.
LocationSharingPrecision locationSharePrecisionFromServer(const QString& text);
// Now plus `hours` as ISO-8601 UTC with "Z"; none for none, zero or less.
std::optional<QString> locationShareExpiryToUtc(std::optional<int> hours);

// Every operation raises the REST client's exceptions. The grants last
// known to the signed-in account are kept by its location service and
// replaced by every operation.
class LocationShareApi {
public:
  static QCoro::Task<LocationSharingState> getState();
  // Creates or renews the grant of one user, ending after `hours` (none: no end).
  static QCoro::Task<LocationShareConsumer> grant(QString consumerId, LocationSharingPrecision precision,
                                                  std::optional<int> hours);
  // The same, ending at `expiresAt` exactly.
  static QCoro::Task<LocationShareConsumer> grant(QString consumerId, LocationSharingPrecision precision,
                                                  QDateTime expiresAt);
  // Ends the grant of one user; nothing is sent when no grant id is known
  // for the user, even after reading the grants again.
  static QCoro::Task<> revoke(QString consumerId);
  // Off revokes every known grant. On with a precision moves the active
  // grants to it, each keeping its own end; ended grants stay as they are.
  // On without a precision sends nothing.
  static QCoro::Task<> setSharingEnabled(bool enabled, std::optional<LocationSharingPrecision> precision = std::nullopt);

private:
  static QCoro::Task<LocationShareConsumer> sendGrant(QString consumerId, LocationSharingPrecision precision,
                                                      std::optional<QString> expiresAtUtc);
};
