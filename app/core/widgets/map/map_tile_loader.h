#pragma once

// Raster tiles for the map view: addresses from an XYZ template, a memory
// cache by bytes shared by every view of the process, a file cache under
// the app's cache folder that honours the answer's max-age, at most six
// requests in flight, and failed tiles asked again with growing pauses.
//
// Tile addresses are never logged.

#include "core/runtime/clock.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

#include <qcoro/qcorotask.h>

class HttpAbortHandle;

struct MapTileKey {
  int z = 0;
  int x = 0;  // wrapped into 0 .. 2^z - 1
  int y = 0;
  friend bool operator==(const MapTileKey&, const MapTileKey&) = default;
};

inline size_t qHash(const MapTileKey& key, size_t seed = 0) {
  return qHashMulti(seed, key.z, key.x, key.y);
}

class MapTileLoader : public QObject {
  Q_OBJECT
public:
  static constexpr int maxInFlight = 6;
  static constexpr qint64 memoryLimitBytes = 96LL * 1024 * 1024;

  explicit MapTileLoader(QObject* parent = nullptr);
  ~MapTileLoader() override;

  // An https template with {s}, {z}, {x}, {y} and {r}; anything else turns
  // tiles off (the view then draws its graticule). `highDensity` asks for
  // the "@2x" tiles.
  void setSource(const QString& urlTemplate, bool highDensity);
  bool isEnabled() const { return !m_template.isEmpty(); }
  bool isHighDensity() const { return m_highDensity; }

  // The tiles on screen now, nearest to the centre first. Missing ones are
  // taken from the file cache or queued; requests for tiles no longer
  // wanted are aborted.
  void want(const QList<MapTileKey>& tiles);
  // The tile's picture when it is in memory, else null. No I/O.
  const QImage* tile(const MapTileKey& key) const;

  QString addressOf(const MapTileKey& key) const;
  int inFlight() const { return static_cast<int>(m_inFlight.size()); }

  // The process's tile pictures in memory, in bytes, and dropping them (the
  // file cache stays).
  static qint64 memoryBytes();
  static void clearMemory();
  // Puts a picture into the memory cache as a fetched tile of `address`
  // that stays fresh for `maxAge`.
  static void keep(const QString& address, QImage image, Millis maxAge);

signals:
  // A wanted tile came in; the view repaints.
  void tileArrived();

private:
  struct Flight {
    MapTileKey key;
    std::shared_ptr<HttpAbortHandle> abort;
  };
  struct Failure {
    int count = 0;
    qint64 retryAtMs = 0;
  };

  void pump();
  void scheduleRetry();
  bool loadFromDisk(const QString& address);
  QCoro::Task<> fetch(MapTileKey key, QString address, std::shared_ptr<HttpAbortHandle> abort);
  void finished(const QString& address, const std::shared_ptr<HttpAbortHandle>& abort);
  void failed(const QString& address);

  QString m_template;
  bool m_highDensity = false;
  QByteArray m_userAgent;
  QList<MapTileKey> m_wanted;
  QHash<QString, Flight> m_inFlight;
  QHash<QString, Failure> m_failures;
  ClockTimer m_retry;
};
