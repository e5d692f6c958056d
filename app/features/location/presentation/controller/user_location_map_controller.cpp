/*
 * Holds the state behind the location map. It loads the points of a time range, merges in points
 * pushed live or reported by the local tracker, and turns the result into polylines, markers and
 * heat cells. start() launches the profile, the history and the live updates side by side; loaded
 * and received points both end in updateCameraToLatest, which acts once the map is ready. The
 * loading coroutines recheck a guarded pointer and m_disposed after waiting, since the controller
 * may be closed or destroyed meanwhile.
 */
#include "features/location/presentation/controller/user_location_map_controller.h"

#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/services/location/user_location_service.h"
#include "core/services/location/user_location_stream_service.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/user_service.h"
#include "l10n/keys/core.h"

#include <QHash>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Compares the report time alone, so points of the same instant count as equal and the searches in
// mergeHistory see them as one run.
bool locationEarlier(const UserLocation& a, const UserLocation& b) { return a.reportedAtUtc < b.reportedAtUtc; }

// `failure` must not be null, as rethrowing a null pointer is undefined; loadHistory calls this
// only after its catch has set it.
QString locationFailureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& e) {
    return e.toString();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    // A failure that is no exception class has no text of its own.
    return QString();
  }
}

double locationRound4(double value) { return QString::number(value, 'f', 4).toDouble(); }

QColor locationAlpha(QColor color, qreal alpha) {
  color.setAlphaF(float(alpha));
  return color;
}

}  // namespace

UserLocationMapController::UserLocationMapController(QObject* parent)
    : QObject(parent), m_map(new MapController(this)) {
  // The range is kept in local time, while points carry UTC, so the range is converted wherever
  // the two are compared.
  m_end = Clock::instance().nowUtc().toLocalTime();
  m_start = m_end.addSecs(-rangeSeconds);
}

UserLocationMapController::~UserLocationMapController() { dispose(); }

void UserLocationMapController::start() {
  if (m_started || m_disposed) return;
  m_started = true;
  // Takes over the tracker's last known point at once, so a position can be there before the first
  // request answers.
  attachLocalListener();
  fireAndForget(loadUserProfile(), QStringLiteral("location.profile"));
  fireAndForget(loadHistory(), QStringLiteral("location.history"));
  fireAndForget(startLiveUpdates(), QStringLiteral("location.live"));
}

void UserLocationMapController::dispose() {
  // The destructor calls this as well, so a second call must do nothing.
  if (m_disposed) return;
  m_disposed = true;
  QObject::disconnect(m_localConnection);
  if (UserLocationStreamService* stream = m_stream) {
    // The pointer is cleared and the signals are cut before the shutdown begins, so no late point
    // reaches this object.
    m_stream = nullptr;
    disconnect(stream, nullptr, this, nullptr);
    // The service outlives the page until its connection has stopped.
    stream->setParent(nullptr);
    fireAndForget(
        [](QPointer<UserLocationStreamService> service) -> QCoro::Task<> {
          // The guarded pointer sits in the coroutine's frame, not in this controller, which may
          // be gone by now. It is tested again after the wait because the service may have been
          // deleted meanwhile.
          if (service) co_await service->dispose();
          if (service) service->deleteLater();
        }(QPointer<UserLocationStreamService>(stream)),
        QStringLiteral("location.dispose"));
  }
}

// Does not reload: the listed points stay until loadHistory runs, though receive() already judges
// new points by the new bound.
void UserLocationMapController::setRangeStart(const QDateTime& start) {
  m_start = start;
  Q_EMIT changed();
}

void UserLocationMapController::setRangeEnd(const QDateTime& end) {
  m_end = end;
  Q_EMIT changed();
}

void UserLocationMapController::clearError() {
  if (!m_error) return;
  m_error.reset();
  Q_EMIT changed();
}

void UserLocationMapController::setShowTrack(bool on) {
  if (m_track == on) return;
  m_track = on;
  Q_EMIT changed();
}

void UserLocationMapController::setShowHeat(bool on) {
  if (m_heat == on) return;
  m_heat = on;
  Q_EMIT changed();
}

QCoro::Task<> UserLocationMapController::loadHistory() {
  if (m_disposed) co_return;
  // Only a start after the end is refused; equal bounds go on to the request. The points already
  // listed stay.
  if (m_start > m_end) {
    m_error = AppLocalizationScope::instance().current(this).text(tx::coreLocationStartBeforeEnd);
    Q_EMIT changed();
    co_return;
  }
  QPointer<UserLocationMapController> self(this);
  m_loading = true;
  m_error.reset();
  Q_EMIT changed();
  // These copies keep the requested range fixed, as m_start and m_end can be changed during the
  // wait.
  const std::optional<QDateTime> from = m_start;
  const std::optional<QDateTime> to = m_end;
  std::exception_ptr failure;
  std::optional<UserLocationHistoryResult> result;
  try {
    result = co_await UserLocationRepository::history(from, to);
  } catch (...) {
    // Shown in the error card below; the points stay as they were.
    failure = std::current_exception();
  }
  // `self` must be tested first, because m_disposed cannot be read once the object is gone.
  if (!self || m_disposed) co_return;
  if (result) {
    applyHistory(std::move(*result));
  } else {
    m_error = locationFailureText(failure);
  }
  m_loading = false;
  Q_EMIT changed();
}

// Replaces the whole list but leaves m_latest alone, so the camera still prefers a live point over
// the last loaded one. The signal here goes out while m_loading is still true; loadHistory clears
// that and signals again.
void UserLocationMapController::applyHistory(UserLocationHistoryResult result) {
  m_points = std::move(result.points);
  ++m_pointsRevision;
  m_total = result.count;
  updateCameraToLatest();
  Q_EMIT changed();
}

void UserLocationMapController::resetRange() {
  m_end = Clock::instance().nowUtc().toLocalTime();
  m_start = m_end.addSecs(-rangeSeconds);
  Q_EMIT changed();
  fireAndForget(loadHistory(), QStringLiteral("location.history"));
}

// Takes the list by value and returns it with a flag that tells whether it grew. A point outside
// the range changes nothing, and the bounds themselves count as inside. A known id replaces its
// entry; any other point, also one with an empty id, is inserted. `points` must already be in
// report order, since the binary searches rely on it.
UserLocationMapController::MergeOutcome UserLocationMapController::mergeHistory(QList<UserLocation> points,
                                                                                const UserLocation& point,
                                                                                const QDateTime& start,
                                                                                const QDateTime& end) {
  const QDateTime& at = point.reportedAtUtc;
  if (at < start.toUTC() || at > end.toUTC()) return {std::move(points), false};
  // The list is kept in report order, so the point goes where a stable sort
  // of the changed list would put it.
  if (!point.id.isEmpty()) {
    const auto same = std::find_if(points.cbegin(), points.cend(), [&](const UserLocation& p) { return p.id == point.id; });
    if (same != points.cend()) {
      const qsizetype index = same - points.cbegin();
      points.removeAt(index);
      // Any place from lower to upper keeps the order, and the clamp takes the one nearest the old
      // index. With times 1, 2, 2, 3 and the entry at index 1 changed to time 3, the rest is 1, 2,
      // 3, lower is 2 and upper 3, so the point goes in at 2.
      const auto lower = std::lower_bound(points.cbegin(), points.cend(), point, locationEarlier) - points.cbegin();
      const auto upper = std::upper_bound(points.cbegin() + lower, points.cend(), point, locationEarlier) - points.cbegin();
      points.insert(std::clamp(index, lower, upper), point);
      return {std::move(points), false};
    }
  }
  // Goes behind points of the same time, so equal times keep their order of arrival.
  const auto after = std::upper_bound(points.cbegin(), points.cend(), point, locationEarlier) - points.cbegin();
  points.insert(after, point);
  return {std::move(points), true};
}

void UserLocationMapController::receivePushed(const UserLocation& point) {
  // The hub speaks for the account: a point of another user is not ours to show.
  if (!point.userId.isEmpty() && point.userId != m_userId) return;
  receive(point);
}

void UserLocationMapController::receive(const UserLocation& point) {
  if (m_disposed) return;
  // The list is moved out here, so m_points must not be read until the merged list is put back
  // below.
  MergeOutcome outcome = mergeHistory(std::move(m_points), point, m_start, m_end);
  // Set even for a point outside the range, so the pulse dot and the camera follow it although the
  // track does not show it.
  m_latest = point;
  m_points = std::move(outcome.points);
  // A point outside the range leaves the list as it was; one inside it was
  // added or replaced one.
  const QDateTime& at = point.reportedAtUtc;
  if (at >= m_start.toUTC() && at <= m_end.toUTC()) ++m_pointsRevision;
  // Raises the total to at least the length of the list: 100 with 101 points becomes 101, while
  // 500 stays 500.
  if (outcome.added || !m_total) m_total = std::max(m_total.value_or(0), int(m_points.size()));
  Q_EMIT changed();
  updateCameraToLatest();
}

// A live or local point wins over the history, whose last entry counts as the newest because the
// list is in report order.
std::optional<UserLocation> UserLocationMapController::latestLocation() const {
  if (m_latest) return m_latest;
  if (!m_points.isEmpty()) return m_points.last();
  return std::nullopt;
}

// Blank parts count as missing, so a lone last name comes without a leading space. The user name,
// the mail address and at last the id are used only when everything before them is blank.
QString UserLocationMapController::resolveDisplayName(const UserProfile& profile, const QString& userId) {
  const QString first = profile.firstName.value_or(QString()).trimmed();
  const QString last = profile.lastName.value_or(QString()).trimmed();
  QStringList names;
  if (!first.isEmpty()) names.append(first);
  if (!last.isEmpty()) names.append(last);
  if (!names.isEmpty()) return names.join(QLatin1Char(' '));
  const QString user = profile.userName.value_or(QString()).trimmed();
  if (!user.isEmpty()) return user;
  const QString mail = profile.email.value_or(QString()).trimmed();
  if (!mail.isEmpty()) return mail;
  return userId;
}

QCoro::Task<> UserLocationMapController::loadUserProfile() {
  QPointer<UserLocationMapController> self(this);
  const AuthSession session = co_await AuthStorage::read();
  if (!self || m_disposed) co_return;
  const QString userId = session.userId.value_or(QString());
  // Stored before the profile is requested, so pushed points can be judged even if that request
  // fails.
  m_userId = userId;
  if (userId.isEmpty()) co_return;
  try {
    const UserProfile profile = co_await UserService::getById(userId);
    if (!self || m_disposed) co_return;
    m_displayName = resolveDisplayName(profile, userId);
  } catch (...) {
    // Without a profile the page simply has no user menu.
    if (!self || m_disposed) co_return;
    m_displayName.reset();
  }
  Q_EMIT changed();
}

QCoro::Task<> UserLocationMapController::startLiveUpdates() {
  QPointer<UserLocationMapController> self(this);
  // The session's user is known before the first pushed point is judged.
  const AuthSession session = co_await AuthStorage::read();
  if (!self || m_disposed) co_return;
  // Set here as well because this runs beside loadUserProfile, and either may be first to read the
  // session.
  m_userId = session.userId.value_or(QString());
  auto* stream = new UserLocationStreamService(this);
  // Stored before start() is awaited, so dispose() can find the service while it is still
  // connecting.
  m_stream = stream;
  connect(stream, &UserLocationStreamService::locationUpdated, this,
          [this](const UserLocation& point) { receivePushed(point); });
  QPointer<UserLocationStreamService> service(stream);
  co_await stream->start();
  // A page closed while connecting has already handed the service over to be disposed.
  if (!self || m_disposed || !service) co_return;
}

void UserLocationMapController::attachLocalListener() {
  UserLocationService& tracker = UserLocationService::instance();
  if (tracker.lastLocation()) m_latest = *tracker.lastLocation();
  // The slot asks the tracker for its current point and does nothing when there is none. The
  // handle is kept so that dispose() can cut this connection.
  m_localConnection = connect(&tracker.lastLocationChanges(), &ChangeNotifier::changed, this, [this] {
    const std::optional<UserLocation>& own = UserLocationService::instance().lastLocation();
    if (own) receive(*own);
  });
}

// With no point known the map opens at latitude 20, longitude 0, and initialZoom pairs that with
// worldZoom.
GeoPoint UserLocationMapController::initialCenter() const {
  const std::optional<UserLocation> latest = latestLocation();
  return latest ? GeoPoint{latest->latitude, latest->longitude} : GeoPoint{20, 0};
}

double UserLocationMapController::initialZoom() const { return latestLocation() ? followZoom : worldZoom; }

void UserLocationMapController::onMapReady() {
  m_mapReady = true;
  m_movePending = false;
  updateCameraToLatest();
}

// Queues at most one move: m_movePending turns away further calls until moveCameraStep runs, and
// that step looks up the latest point itself, so a burst of points ends in one move to the last of
// them. Before the map is ready nothing is queued; onMapReady calls this again.
void UserLocationMapController::updateCameraToLatest() {
  if (m_disposed || !m_mapReady || m_movePending || !latestLocation()) return;
  m_movePending = true;
  QTimer::singleShot(0, this, [this] { moveCameraStep(); });
}

void UserLocationMapController::moveCameraStep() {
  // Cleared before the checks, so that an early return does not block later moves. The state is
  // checked anew because it may have changed since the step was queued.
  m_movePending = false;
  if (m_disposed || !m_mapReady) return;
  const std::optional<UserLocation> latest = latestLocation();
  if (!latest) return;
  const GeoPoint target{latest->latitude, latest->longitude};
  const double current = m_map->zoom();
  // Never zooms out: a closer zoom is kept, while a wider or non-finite one becomes followZoom.
  const double zoom = std::max(std::isfinite(current) ? current : followZoom, followZoom);
  // Skips a move that would change nothing. With a non-finite current zoom the comparison is
  // false, so the move goes ahead.
  if (m_map->center() == target && std::abs(current - zoom) < zoomTolerance) return;
  m_map->move(target, zoom);
}

// Camera moves stay off until onMapReady is called again for the new map.
void UserLocationMapController::onMapReplaced() {
  m_mapReady = false;
  m_movePending = false;
}

// Returns whether the mode changed. The map counts as not ready after the switch, so the queued
// update moves the camera only if onMapReady has run by then; otherwise onMapReady starts the move
// itself.
bool UserLocationMapController::toggleFullscreen(bool on) {
  if (m_fullscreen == on) return false;
  m_fullscreen = on;
  m_mapReady = false;
  m_movePending = false;
  Q_EMIT changed();
  QTimer::singleShot(0, this, [this] { updateCameraToLatest(); });
  return true;
}

// Splits the track where neighbouring points lie too far apart in time. A run of two or more
// points gives a wide faint halo and a narrow core, and each gap gives a faint connector. For A
// and B close together and C much later, that is a halo and core for A-B, a connector B-C, and no
// line of its own for C.
QList<MapPolyline> UserLocationMapController::buildPolylines(const QColor& color) const {
  QList<MapPolyline> halos, connectors, cores;
  if (!m_track || m_points.size() < 2) return {};
  QList<GeoPoint> segment;
  const auto flushSegment = [&] {
    if (segment.size() > 1) {
      halos.append(MapPolyline{segment, locationAlpha(color, 0.18), 10, false});
      cores.append(MapPolyline{segment, color, 4, false});
    }
    segment.clear();
  };
  const UserLocation* previous = nullptr;
  for (const UserLocation& point : m_points) {
    const GeoPoint here{point.latitude, point.longitude};
    if (previous) {
      const qint64 apartMs = std::abs(previous->reportedAtUtc.msecsTo(point.reportedAtUtc));
      // Milliseconds are scaled to the microseconds of the limit; a gap exactly as long as the
      // limit does not split the track.
      if (apartMs * 1000 > gapMicros) {
        flushSegment();
        connectors.append(MapPolyline{{GeoPoint{previous->latitude, previous->longitude}, here},
                                      locationAlpha(color, 0.35), 3, true});
      }
    }
    segment.append(here);
    previous = &point;
  }
  // The last run has no gap behind it to close it, so it is flushed here.
  flushSegment();
  // The cores come last, so a map that draws in list order keeps the solid line on top.
  return halos + connectors + cores;
}

// A list of one point gives both markers at the same place.
QList<MapEndpointMarker> UserLocationMapController::buildMarkers() const {
  if (m_points.isEmpty()) return {};
  const UserLocation& first = m_points.first();
  const UserLocation& last = m_points.last();
  return {MapEndpointMarker{{first.latitude, first.longitude}, 30, startColor, MapEndpointKind::start},
          MapEndpointMarker{{last.latitude, last.longitude}, 34, endColor, MapEndpointKind::end}};
}

// Needs a live or local point; a loaded history alone gives no dot.
std::optional<MapPulseDot> UserLocationMapController::buildPulseDot(const QColor& color) const {
  if (!m_latest) return std::nullopt;
  return MapPulseDot{{m_latest->latitude, m_latest->longitude}, color, 64};
}

// Rounding before printing gives points of one cell the same key: 52.37456 and 4.89999 become
// "52.3746|4.9".
QString UserLocationMapController::heatKey(double latitude, double longitude) {
  return QString::number(locationRound4(latitude), 'g', QLocale::FloatingPointShortest) + QLatin1Char('|') +
         QString::number(locationRound4(longitude), 'g', QLocale::FloatingPointShortest);
}

// Counts the points per cell, with the cells in the order they were first seen; byKey leads from a
// key to the cell's index in the list.
QList<UserLocationMapController::HeatVisit> UserLocationMapController::heatVisits() const {
  QList<HeatVisit> visits;
  QHash<QString, qsizetype> byKey;
  const auto addPoint = [&](const UserLocation& point) {
    const QString key = heatKey(point.latitude, point.longitude);
    const auto known = byKey.constFind(key);
    if (known != byKey.constEnd()) {
      visits[*known] = visits[*known].increase();
      return;
    }
    // The size before the append is the index the new cell will get, so this line must come first.
    byKey.insert(key, visits.size());
    visits.append(HeatVisit{{locationRound4(point.latitude), locationRound4(point.longitude)}, 1});
  };
  for (const UserLocation& point : m_points) addPoint(point);
  if (m_latest) addPoint(*m_latest);
  return visits;
}

QColor UserLocationMapController::heatColor(double ratio) {
  // NaN is replaced by 0 beforehand because the clamp would let it through to the rounding.
  const double r = std::clamp(std::isnan(ratio) ? 0.0 : ratio, 0.0, 1.0);
  const auto mix = [r](int a, int b) { return int(std::lround(a + (b - a) * r)); };
  return QColor(mix(startColor.red(), heatHot.red()), mix(startColor.green(), heatHot.green()),
                mix(startColor.blue(), heatHot.blue()));
}

QList<MapHeatCell> UserLocationMapController::buildHeatMarkers() const {
  if (!m_heat) return {};
  const QList<HeatVisit> visits = heatVisits();
  int most = 0;
  for (const HeatVisit& v : visits) most = std::max(most, v.count);
  // Leaves before the division below could meet a zero count.
  if (visits.isEmpty() || most == 0) return {};
  QList<MapHeatCell> cells;
  cells.reserve(visits.size());
  for (const HeatVisit& v : visits) {
    // The busiest cell sets the scale. One visit against a most of 4 gives a ratio of 0.25, hence
    // 90 + 30 = 120 and 0.55 + 0.0875 = 0.6375; the busiest cell itself gets 210 and 0.9.
    const double ratio = double(v.count) / double(most);
    cells.append(MapHeatCell{v.position, 90 + 120 * ratio, heatColor(ratio), 0.55 + 0.35 * ratio, v.count});
  }
  return cells;
}
