#include "core/services/location/user_location_service.h"

#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/services/location/location_consent_gate.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/message_service.h"
#include "core/shared/services/settings_store.h"
#include "core/shared/utils/ordered_json.h"
#include "platform/platform_name.h"

#include <QGuiApplication>
#include <QPointer>

namespace {

OrderedJson numberOrNull(const std::optional<double>& value) { return value ? OrderedJson(*value) : OrderedJson(nullptr); }

}  // namespace

UserLocationService& UserLocationService::instance() { return AccountSession::current().get<UserLocationService>(); }

UserLocationService::UserLocationService(AccountSession::Key) { initialize(); }

void UserLocationService::initialize() {
  if (m_initialized) return;
  m_initialized = true;
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (state == Qt::ApplicationActive) onResumed();
    });
}

PositionSource& UserLocationService::source() {
  if (!m_source) m_source = createPlatformPositionSource();
  return *m_source;
}

void UserLocationService::setPositionSource(std::unique_ptr<PositionSource> source) { m_source = std::move(source); }

OrderedJson UserLocationService::trackBody(const UserLocation& report) {
  OrderedJson body = OrderedJson::object();
  body["latitude"] = report.latitude;
  body["longitude"] = report.longitude;
  body["accuracyMeters"] = numberOrNull(report.accuracyMeters);
  body["altitudeMeters"] = numberOrNull(report.altitudeMeters);
  body["speedMetersPerSecond"] = numberOrNull(report.speedMetersPerSecond);
  body["batteryLevelPercent"] = nullptr;
  body["reportedAtUtc"] = report.reportedAtUtc.toUTC().toString(Qt::ISODateWithMs).toStdString();
  body["platform"] = report.platform.toStdString();
  return body;
}

QCoro::Task<> UserLocationService::syncFromServer(bool enabled) {
  initialize();
  m_wanted = enabled;
  if (!enabled) {
    stopTracking();
    co_return;
  }
  QPointer<UserLocationService> self(this);
  const bool consented = co_await LocationConsentGate::ensureLoaded();
  if (!self || !consented || !m_wanted || m_isTracking.value()) co_return;
  const bool permitted = co_await ensurePermission(false);
  if (!self || !permitted || !m_wanted) co_return;
  co_await startTracking();
}

QCoro::Task<bool> UserLocationService::setTrackingEnabledByUser(bool enabled) {
  QPointer<UserLocationService> self(this);
  // Off stops on this computer at once, whatever the save below does: the
  // switch never says off while positions are still followed.
  if (!enabled) {
    initialize();
    m_wanted = false;
    stopTracking();
  }
  QString userId;
  try {
    const std::optional<QString> stored = co_await AuthStorage::getUserId();
    userId = stored.value_or(QString()).trimmed();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("user_location.session_user"));
  }
  if (userId.isEmpty()) {
    MessageService::show(QStringLiteral("Please login again to update location settings"));
    co_return false;
  }
  if (!self) co_return false;
  if (enabled) {
    const bool permitted = co_await ensurePermission(true);
    if (!self || !permitted) co_return false;
  }
  bool saved = false;
  try {
    saved = co_await SettingsStore::current().set(userId, UserSetting::trackUserLocation, enabled);
  } catch (...) {
    // Not saved: the user is told below.
    saved = false;
  }
  if (!saved) {
    MessageService::show(QStringLiteral("Failed to update location preference"));
    co_return false;
  }
  if (!self) co_return false;
  co_await syncFromServer(enabled);
  co_return true;
}

QCoro::Task<> UserLocationService::refreshSharingState() {
  const SessionGuard account;
  try {
    const LocationSharingState state = co_await LocationShareApi::getState();
    if (account) m_sharingState.setValue(state);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("user_location.sharing_state"));
  }
}

QCoro::Task<bool> UserLocationService::ensurePermission(bool prompt) {
  QPointer<UserLocationService> self(this);
  PositionSource& positions = source();
  const bool enabled = co_await positions.isServiceEnabled();
  if (!self) co_return false;
  if (!enabled) {
    if (prompt) MessageService::show(QStringLiteral("Location services are disabled on the device"));
    co_return false;
  }
  LocationPermission permission = co_await positions.checkPermission();
  if (!self) co_return false;
  if (permission == LocationPermission::denied) {
    if (!prompt) co_return false;
    permission = co_await positions.requestPermission();
    if (!self) co_return false;
  }
  if (prompt && permission == LocationPermission::whileInUse) {
    permission = co_await positions.requestPermission();
    if (!self) co_return false;
  }
  if (permission == LocationPermission::denied) {
    if (prompt) MessageService::show(QStringLiteral("Location permission was denied"));
    co_return false;
  }
  if (permission == LocationPermission::deniedForever) {
    if (prompt)
      MessageService::show(QStringLiteral("Location permission is permanently denied. Enable it from system settings."));
    co_return false;
  }
  if (prompt && permission == LocationPermission::whileInUse)
    MessageService::show(QStringLiteral("Allow \"Always\" location access for reliable background tracking."));
  co_return true;
}

QCoro::Task<> UserLocationService::startTracking() {
  if (m_isTracking.value() || m_starting) co_return;
  m_starting = true;
  QPointer<UserLocationService> self(this);
  const SessionGuard account;
  std::optional<PositionFix> last;
  try {
    last = co_await source().lastKnownPosition();
  } catch (...) {
    // A last known position is optional; tracking starts without it.
  }
  if (!self) co_return;
  m_starting = false;
  if (!account || !m_wanted) co_return;
  if (last) fireAndForget(handlePosition(*last, true), QStringLiteral("user_location.last_known"));
  try {
    m_subscription = source().listen([this](const PositionFix& fix) {
      fireAndForget(handlePosition(fix, false), QStringLiteral("user_location.position"));
    });
    m_isTracking.setValue(true);
  } catch (...) {
    // No position source to listen to: tracking stays off.
    m_subscription.reset();
    m_isTracking.setValue(false);
    co_return;
  }
  fireAndForget(sendImmediateUpdate(), QStringLiteral("user_location.immediate"));
}

void UserLocationService::stopHere() {
  initialize();
  stopTracking();
}

void UserLocationService::stopTracking() {
  m_wanted = false;
  m_isTracking.setValue(false);
  m_subscription.reset();
}

QCoro::Task<> UserLocationService::sendImmediateUpdate() {
  QPointer<UserLocationService> self(this);
  try {
    const PositionFix fix = co_await source().currentPosition();
    if (!self) co_return;
    co_await handlePosition(fix, true);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("user_location.immediate"));
  }
}

QCoro::Task<> UserLocationService::handlePosition(PositionFix position, bool forced) {
  if (!m_wanted) co_return;
  const qint64 now = Clock::instance().monotonicMs();
  // Whole seconds since the last post started.
  if (!forced && m_lastSentAtMs && (now - *m_lastSentAtMs) / 1000 < minPostInterval.count() / 1000) co_return;
  if (m_sending) co_return;
  QPointer<UserLocationService> self(this);
  const SessionGuard account;
  m_sending = true;
  m_lastSentAtMs = now;
  UserLocation report = UserLocation::ofThisComputer(position.latitude, position.longitude, position.timestampUtc.toUTC());
  report.accuracyMeters = position.accuracyMeters;
  report.altitudeMeters = position.altitudeMeters;
  report.speedMetersPerSecond = position.speedMetersPerSecond;
  report.createdAtUtc = Clock::instance().nowUtc();
  m_lastLocation = report;
  m_lastLocationChanges.notifyListeners();
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.body = ApiBody(trackBody(report));
  options.cacheOffline = false;
  try {
    (void)co_await ApiClient::request(QStringLiteral("/UserLocation/track"), std::move(options));
  } catch (const ApiException& e) {
    if (self && account && e.status() == 401) stopTracking();
  } catch (...) {
    // A lost report is replaced by the next position; only a 401 needs acting on.
  }
  if (self) m_sending = false;
}

void UserLocationService::onResumed() {
  if (m_wanted && m_isTracking.value()) fireAndForget(sendImmediateUpdate(), QStringLiteral("user_location.resume"));
}


