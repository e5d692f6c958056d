#pragma once

// The user's own position, reported to the backend while the user has
// enabled tracking on the server and given consent on this computer: the
// platform's position stream, posted at most every 20 seconds, plus a
// forced report when tracking starts and on resume. Also the user's
// location-sharing state for the privacy screens.

#include "core/app_root/account_session.h"
#include "core/runtime/clock.h"
#include "core/runtime/value_notifier.h"
#include "core/services/location/location_share_api.h"
#include "core/services/location/position_source.h"
#include "core/shared/models/user_location.h"
#include "core/shared/utils/ordered_json.h"

#include <QJsonObject>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class UserLocationService : public QObject {
  Q_OBJECT
public:
  static constexpr Millis minPostInterval{20000};

  explicit UserLocationService(AccountSession::Key);
  static UserLocationService& instance();

  // Follows the application's lifecycle (resume); the constructor does it.
  void initialize();
  bool isInitialized() const { return m_initialized; }

  ValueNotifier<bool>& isTracking() { return m_isTracking; }
  // The last position this computer sent, and its changes.
  const std::optional<UserLocation>& lastLocation() const { return m_lastLocation; }
  ChangeNotifier& lastLocationChanges() { return m_lastLocationChanges; }
  ValueNotifier<LocationSharingState>& sharingState() { return m_sharingState; }
  // The grants last known to this account, ended ones too: LocationShareApi
  // reads and replaces them with every operation.
  QList<LocationShareConsumer>& lastKnownShares() { return m_lastKnownShares; }
  bool isWanted() const { return m_wanted; }

  // The server's setting (false at sign-out).
  QCoro::Task<> syncFromServer(bool enabled);
  // The user's switch: saved on the server, then followed. False when it
  // could not be (no session, no permission, the server refused).
  QCoro::Task<bool> setTrackingEnabledByUser(bool enabled);
  QCoro::Task<> refreshSharingState();
  // Stops following positions on this computer at once; nothing is saved.
  // A later server value does not start it again while the consent is off.
  void stopHere();

  // The body of one position post, fields in the server's order.
  static OrderedJson trackBody(const UserLocation& report);

  // Tests: the position source (null: the platform's).
  void setPositionSource(std::unique_ptr<PositionSource> source);

private:

  PositionSource& source();
  QCoro::Task<bool> ensurePermission(bool prompt);
  QCoro::Task<> startTracking();
  void stopTracking();
  QCoro::Task<> sendImmediateUpdate();
  QCoro::Task<> handlePosition(PositionFix position, bool forced);
  void onResumed();

  bool m_initialized = false;
  ValueNotifier<bool> m_isTracking{false};
  std::optional<UserLocation> m_lastLocation;
  ChangeNotifier m_lastLocationChanges;
  ValueNotifier<LocationSharingState> m_sharingState{LocationSharingState{}};
  QList<LocationShareConsumer> m_lastKnownShares;
  bool m_wanted = false;
  std::unique_ptr<PositionSubscription> m_subscription;
  std::optional<qint64> m_lastSentAtMs;  // monotonic
  bool m_sending = false;
  bool m_starting = false;
  std::unique_ptr<PositionSource> m_source;
};
