#pragma once

// The data of the location page: the account's stored positions for a time
// range, merged with the positions pushed over the location hub and with
// this computer's own reports; the path, markers and heat cells drawn from
// them; and when the map's camera follows the latest position.

#include "core/services/location/user_location_repository.h"
#include "core/services/location/user_location_stream_service.h"
#include "core/shared/models/user_location.h"
#include "core/shared/models/user_profile.h"
#include "core/widgets/map/map_view.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>


class UserLocationMapController : public QObject {
  Q_OBJECT
public:
  // Consecutive points further apart than this start a new stretch of path.
  static constexpr qint64 gapMicros = 180'000'000;
  static constexpr double followZoom = 13;
  static constexpr double worldZoom = 2;
  static constexpr double zoomTolerance = 0.0001;
  static constexpr qint64 rangeSeconds = 86400;
  static inline const QColor startColor = QColor(0x22, 0xC5, 0x5E);
  static inline const QColor endColor = QColor(0xF5, 0x9E, 0x0B);
  static inline const QColor heatHot = QColor(0xDC, 0x26, 0x26);

  struct MergeOutcome {
    QList<UserLocation> points;
    bool added = false;
  };

  // One heat cell: a position rounded to four decimals and how often it was visited.
  struct HeatVisit {
    GeoPoint position;
    int count = 1;
    HeatVisit increase() const { return {position, count + 1}; }
  };

  explicit UserLocationMapController(QObject* parent = nullptr);
  ~UserLocationMapController() override;

  // Follows this computer's own reports, reads the profile, loads the last
  // 24 hours and starts the live stream; the three requests run on their own.
  void start();
  // Stops the stream and drops whatever arrives later.
  void dispose();
  bool isDisposed() const { return m_disposed; }

  const QDateTime& rangeStart() const { return m_start; }
  const QDateTime& rangeEnd() const { return m_end; }
  void setRangeStart(const QDateTime& start);
  void setRangeEnd(const QDateTime& end);
  bool loading() const { return m_loading; }
  const std::optional<QString>& error() const { return m_error; }
  void clearError();
  const QList<UserLocation>& points() const { return m_points; }
  // Raised whenever the points may have changed: what is drawn from them
  // is built again only then.
  quint64 pointsRevision() const { return m_pointsRevision; }
  const std::optional<UserLocation>& latestPoint() const { return m_latest; }
  const std::optional<int>& totalCount() const { return m_total; }
  const std::optional<QString>& displayName() const { return m_displayName; }
  bool showTrack() const { return m_track; }
  bool showHeat() const { return m_heat; }
  bool fullscreen() const { return m_fullscreen; }
  void setShowTrack(bool on);
  void setShowHeat(bool on);
  bool mapReady() const { return m_mapReady; }
  bool movePending() const { return m_movePending; }

  // Refuses a start after the end with the error text and no request.
  QCoro::Task<> loadHistory();
  // An answer's points and count take the place of the ones shown.
  void applyHistory(UserLocationHistoryResult result);
  // The last 24 hours up to now, then a load.
  void resetRange();

  // `point` merged into `points` if it lies within [start, end] (UTC
  // bounds included): replaces the element of the same non-empty id, else
  // is inserted after every point reported at or before it.
  static MergeOutcome mergeHistory(QList<UserLocation> points, const UserLocation& point, const QDateTime& start,
                                   const QDateTime& end);
  // A point of the stream: another user's is dropped.
  void receivePushed(const UserLocation& point);
  // A live point of either source: becomes the latest point, and enters the
  // points when it lies in the range.
  void receive(const UserLocation& point);

  // The latest live point, else the newest stored one.
  std::optional<UserLocation> latestLocation() const;
  static QString resolveDisplayName(const UserProfile& profile, const QString& userId);

  // Camera.
  MapController* map() const { return m_map; }
  GeoPoint initialCenter() const;
  double initialZoom() const;
  // A map instance finished its first layout.
  void onMapReady();
  // One move to the latest location after the current frame, once the map is ready.
  void updateCameraToLatest();
  // The map instance went and another comes, which reports ready in its turn.
  void onMapReplaced();
  // False when the mode was already the wanted one.
  bool toggleFullscreen(bool on);

  // Layers, in the given colour.
  QList<MapPolyline> buildPolylines(const QColor& color) const;
  QList<MapEndpointMarker> buildMarkers() const;
  std::optional<MapPulseDot> buildPulseDot(const QColor& color) const;
  QList<HeatVisit> heatVisits() const;
  QList<MapHeatCell> buildHeatMarkers() const;
  static QColor heatColor(double ratio);
  // "lat|lon" of the rounded position, each in its shortest form.
  static QString heatKey(double latitude, double longitude);

  UserLocationStreamService* stream() const { return m_stream; }
  // The session's user, once read.
  const QString& sessionUserId() const { return m_userId; }

Q_SIGNALS:
  void changed();
  // The camera will move: a full-screen switch, a new map instance.
  void layersChanged();

private:
  QCoro::Task<> loadUserProfile();
  QCoro::Task<> startLiveUpdates();
  void attachLocalListener();
  void moveCameraStep();

  QDateTime m_start;
  QDateTime m_end;
  bool m_loading = false;
  std::optional<QString> m_error;
  QList<UserLocation> m_points;
  quint64 m_pointsRevision = 0;
  std::optional<UserLocation> m_latest;
  std::optional<int> m_total;
  std::optional<QString> m_displayName;
  bool m_track = true;
  bool m_heat = false;
  bool m_fullscreen = false;
  bool m_mapReady = false;
  bool m_movePending = false;
  bool m_disposed = false;
  bool m_started = false;
  QString m_userId;
  MapController* m_map;
  QPointer<UserLocationStreamService> m_stream;
  QMetaObject::Connection m_localConnection;
};
