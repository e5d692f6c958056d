/*
 * Turns a list of wanted tiles into decoded pictures, looking first in memory, then in the file
 * cache, then on the network. want() replaces the list and pump() walks it in order, starting
 * requests until the limit is reached; the end of a request calls pump() again, so a freed slot is
 * refilled. The full tile address is the key of the pictures, the files, the requests in flight
 * and the failures. The picture memory belongs to the process and is shared by the loaders, while
 * the wanted list, requests and failures belong to one loader.
 */
#include "core/widgets/map/map_tile_loader.h"

#include "core/config/app_paths.h"
#include "core/config/build_settings.h"
#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/api/pinned_http_client.h"
#include "core/widgets/core_widgets_process_state.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QSet>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace {

constexpr qint64 kMapTileMaxBytes = 2 * 1024 * 1024;
constexpr qint64 kMapTileDefaultMaxAgeMs = 24LL * 3600 * 1000;
constexpr qint64 kMapTileUnstoredKeepMs = 10 * 60 * 1000;
constexpr qint64 kMapTileFirstRetryMs = 2000;
constexpr qint64 kMapTileLastRetryMs = 5 * 60 * 1000;

// A picture past expiresAtMs is still handed out for drawing; the time decides just whether pump()
// asks for the tile again. lastUse is a number from the shared counter, not a clock time.
struct MapMemoryTile {
  QImage image;
  qint64 expiresAtMs = 0;
  quint64 lastUse = 0;
};

}  // namespace

// Whoever adds or removes a picture must change `bytes` with it, since eviction trusts that sum
// and does not count again.
struct MapTileMemory {
  QHash<QString, MapMemoryTile> tiles;
  qint64 bytes = 0;
  quint64 uses = 0;
  // The loaders alive, one a map view: with the last one the pictures go,
  // and a map opened again reads its tiles from the file cache.
  int loaders = 0;

  void put(const QString& address, QImage image, qint64 expiresAtMs) {
    if (auto it = tiles.find(address); it != tiles.end()) {
      bytes -= it->image.sizeInBytes();
      tiles.erase(it);
    }
    // The size is added before the insert below moves the picture out, as a moved-from image has
    // no bytes to count.
    bytes += image.sizeInBytes();
    tiles.insert(address, MapMemoryTile{std::move(image), expiresAtMs, ++uses});
    // The least recently drawn go first.
    while (bytes > MapTileLoader::memoryLimitBytes && tiles.size() > 1) {
      auto oldest = tiles.begin();
      // A plain scan is enough for the numbers involved: 96 MiB holds 384 tiles of 256 x 256 at
      // four bytes a pixel. The new tile has the highest lastUse, so it outlives the others even
      // when it alone is over the limit.
      for (auto it = tiles.begin(); it != tiles.end(); ++it)
        if (it->lastUse < oldest->lastUse) oldest = it;
      bytes -= oldest->image.sizeInBytes();
      tiles.erase(oldest);
    }
  }
};

namespace {

MapTileMemory& tileMemory() { return CoreWidgetsProcessState::instance().mapTileMemory.get(); }

QString tileFilePath(const QString& address) {
  // The hash gives a name of 40 hex digits, whatever slashes or query characters the address
  // holds.
  const QByteArray name = QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha1).toHex();
  return QDir(QDir(AppPaths::cacheDir()).filePath(QStringLiteral("map_tiles"))).filePath(QString::fromLatin1(name));
}

QImage decodeMapTile(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // The size comes from the picture's header, so an oversized one is refused before its pixels are
  // decoded. A format that can't tell its size beforehand goes on to the read.
  const QSize size = reader.size();
  if (size.isValid() && (size.width() > 1024 || size.height() > 1024)) return {};
  QImage image = reader.read();
  if (image.isNull()) return image;
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// How long an answer may be kept: its max-age, nothing for "no-store" or
// "no-cache", a day when it says nothing.
std::optional<qint64> mapTileKeepForMs(const HttpAnswer& answer) {
  const QString control = answer.header("cache-control").value_or(QString()).toLower();
  if (control.contains(QLatin1String("no-store")) || control.contains(QLatin1String("no-cache"))) return std::nullopt;
  static const QRegularExpression maxAge(QStringLiteral("max-age\\s*=\\s*(\\d+)"));
  if (const auto match = maxAge.match(control); match.hasMatch()) {
    // "max-age=3600" gives 3600000 ms. A number too long for 64 bits converts to 0 and so counts
    // as not to be stored, and the cap of a year keeps the multiplication below in range.
    const qint64 seconds = std::min<qint64>(match.captured(1).toLongLong(), 365LL * 24 * 3600);
    if (seconds <= 0) return std::nullopt;
    return seconds * 1000;
  }
  return kMapTileDefaultMaxAgeMs;
}

// The file cache keeps at most this many tiles; the oldest go first.
constexpr int kMapTileFilesKept = 6000;

bool& tileFolderTrimmed() { return CoreWidgetsProcessState::instance().mapTileFolderTrimmed; }

// Once a run, before the first tile is written: what is over the limit goes.
void trimTileFolder(const QString& folder) {
  // The flag is set before the work, so the folder is listed once a run; it may grow past the
  // limit until the next run trims it.
  if (std::exchange(tileFolderTrimmed(), true)) return;
  QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Time);  // newest first
  for (qsizetype i = kMapTileFilesKept; i < files.size(); ++i) QFile::remove(files[i].absoluteFilePath());
}

// The file is the expiry time as eight bytes, then the answer's body unchanged; loadFromDisk()
// reads it in that order. A failure at any step leaves the tile uncached on disk, and an older
// file stays whole because QSaveFile replaces it just on commit.
void writeTileFile(const QString& address, const QByteArray& bytes, qint64 expiresAtMs) {
  const QString path = tileFilePath(address);
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return;
  trimTileFolder(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  QDataStream out(&file);
  out << expiresAtMs;
  out.writeRawData(bytes.constData(), static_cast<int>(bytes.size()));
  if (out.status() == QDataStream::Ok) file.commit();
}

}  // namespace

MapTileLoader::MapTileLoader(QObject* parent) : QObject(parent) {
  m_userAgent = BuildSettings::instance().string(QStringLiteral("mapClientPackageId")).toUtf8();
  ++tileMemory().loaders;
}

MapTileLoader::~MapTileLoader() {
  // The coroutines of these requests may still be suspended; they find the loader gone when they
  // resume and touch none of its members.
  for (const Flight& flight : std::as_const(m_inFlight)) flight.abort->abort();
  if (!AppRoot::currentOrNull()) return;
  if (MapTileMemory& memory = tileMemory(); --memory.loaders == 0) clearMemory();
}

void MapTileLoader::setSource(const QString& urlTemplate, bool highDensity) {
  // Braces are not valid in a host name, so the placeholders are filled with 0 before the template
  // is judged as a URL.
  const QUrl probe(QString(urlTemplate).replace(QRegularExpression(QStringLiteral("\\{[a-z]\\}")), QStringLiteral("0")));
  const bool usable = probe.isValid() && probe.scheme() == u"https" && !probe.host().isEmpty();
  const QString accepted = usable ? urlTemplate : QString();
  // The view calls this whenever it is shown or its palette changes. Without this return an
  // unchanged source would abort its own requests and forget the pauses of failed tiles.
  if (accepted == m_template && highDensity == m_highDensity) return;
  m_template = accepted;
  m_highDensity = highDensity;
  for (const Flight& flight : std::as_const(m_inFlight)) flight.abort->abort();
  m_inFlight.clear();
  m_failures.clear();
  m_retry.cancel();
  m_wanted.clear();
}

QString MapTileLoader::addressOf(const MapTileKey& key) const {
  if (m_template.isEmpty()) return {};
  // The same tile always goes to the same host.
  static constexpr char kHosts[] = "abcd";
  // For x = 5 and y = 6 the sum 11 leaves 3, which picks "d". The sum is taken in 64 bits so it
  // can't overflow, and both numbers must be non-negative, or the index would fall before the
  // array.
  const int host = static_cast<int>((static_cast<qint64>(key.x) + key.y) % 4);
  QString address = m_template;
  address.replace(QLatin1String("{s}"), QString(QLatin1Char(kHosts[host])));
  address.replace(QLatin1String("{z}"), QString::number(key.z));
  address.replace(QLatin1String("{x}"), QString::number(key.x));
  address.replace(QLatin1String("{y}"), QString::number(key.y));
  address.replace(QLatin1String("{r}"), m_highDensity ? QStringLiteral("@2x") : QString());
  return address;
}

// The pointer leads into the shared hash, so use it at once: a later put() or clearMemory() may
// move or delete the picture. Asking also marks the tile as just used, which keeps visible tiles
// from being evicted first.
const QImage* MapTileLoader::tile(const MapTileKey& key) const {
  if (m_template.isEmpty()) return nullptr;
  MapTileMemory& memory = tileMemory();
  const auto it = memory.tiles.find(addressOf(key));
  if (it == memory.tiles.end()) return nullptr;
  it->lastUse = ++memory.uses;
  return &it->image;
}

qint64 MapTileLoader::memoryBytes() { return tileMemory().bytes; }

void MapTileLoader::clearMemory() {
  tileMemory().tiles.clear();
  tileMemory().bytes = 0;
}

void MapTileLoader::keep(const QString& address, QImage image, Millis maxAge) {
  tileMemory().put(address, image.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                   Clock::instance().nowMsSinceEpoch() + maxAge.count());
}

bool MapTileLoader::loadFromDisk(const QString& address) {
  QFile file(tileFilePath(address));
  // The 16 bytes above the body limit leave room for the eight-byte expiry time in front of the
  // picture.
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMapTileMaxBytes + 16) return false;
  QDataStream in(&file);
  qint64 expiresAtMs = 0;
  in >> expiresAtMs;
  if (in.status() != QDataStream::Ok || expiresAtMs <= Clock::instance().nowMsSinceEpoch()) return false;
  QImage image = decodeMapTile(file.readAll());
  if (image.isNull()) return false;
  tileMemory().put(address, std::move(image), expiresAtMs);
  return true;
}

void MapTileLoader::want(const QList<MapTileKey>& tiles) {
  m_wanted = tiles;
  if (m_template.isEmpty()) return;
  QSet<QString> wantedAddresses;
  wantedAddresses.reserve(tiles.size());
  for (const MapTileKey& key : tiles) wantedAddresses.insert(addressOf(key));
  // What the camera left behind is no longer worth the wait.
  for (auto it = m_inFlight.begin(); it != m_inFlight.end();) {
    if (wantedAddresses.contains(it.key())) {
      ++it;
      continue;
    }
    // The entry is erased here because an aborted fetch() returns without calling finished().
    it->abort->abort();
    it = m_inFlight.erase(it);
  }
  pump();
}

void MapTileLoader::pump() {
  if (m_template.isEmpty()) return;
  const qint64 now = Clock::instance().nowMsSinceEpoch();
  bool arrivedFromDisk = false;
  for (const MapTileKey& key : std::as_const(m_wanted)) {
    if (m_inFlight.size() >= maxInFlight) break;
    const QString address = addressOf(key);
    // A zoomed-out map can show the same tile several times, so an address may occur twice in the
    // list; the second one is skipped here.
    if (m_inFlight.contains(address)) continue;
    MapTileMemory& memory = tileMemory();
    // An expired picture falls through to be loaded again, and stays on screen until the new one
    // replaces it.
    if (const auto it = memory.tiles.constFind(address); it != memory.tiles.constEnd() && it->expiresAtMs > now) continue;
    if (const auto failure = m_failures.constFind(address); failure != m_failures.constEnd() && failure->retryAtMs > now)
      continue;
    if (loadFromDisk(address)) {
      arrivedFromDisk = true;
      continue;
    }
    auto abort = std::make_shared<HttpAbortHandle>();
    // Entered before fetch() is called, since the coroutine runs at once up to its first
    // suspension and expects its flight to be listed.
    m_inFlight.insert(address, Flight{key, abort});
    fireAndForget(fetch(key, address, abort), QStringLiteral("map.tile"));
  }
  scheduleRetry();
  if (arrivedFromDisk) emit tileArrived();
}

void MapTileLoader::scheduleRetry() {
  qint64 earliest = std::numeric_limits<qint64>::max();
  for (const MapTileKey& key : std::as_const(m_wanted)) {
    const auto failure = m_failures.constFind(addressOf(key));
    if (failure != m_failures.constEnd()) earliest = std::min(earliest, failure->retryAtMs);
  }
  m_retry.cancel();
  if (earliest == std::numeric_limits<qint64>::max()) return;
  const qint64 wait = std::max<qint64>(earliest - Clock::instance().nowMsSinceEpoch(), 1);
  m_retry = Clock::instance().startTimer(Millis(wait), false, this, [this] { pump(); });
}

QCoro::Task<> MapTileLoader::fetch(MapTileKey key, QString address, std::shared_ptr<HttpAbortHandle> abort) {
  Q_UNUSED(key);
  QPointer<MapTileLoader> self(this);
  HttpOutgoing outgoing;
  outgoing.url = QUrl(address);
  outgoing.timeout = Millis(15000);
  outgoing.withoutCookies = true;
  outgoing.maxBodyBytes = kMapTileMaxBytes;
  outgoing.abortHandle = abort;
  if (!m_userAgent.isEmpty()) outgoing.headers.append({"User-Agent", m_userAgent});
  PinnedHttpClient client;
  // Unreachable, refused or aborted: an aborted tile is simply no longer
  // wanted; any other failure is asked again later (below). Panning aborts
  // tiles all the time, so a failure is a value here, not an exception.
  HttpExchangeResult exchanged = co_await client.exchange(std::move(outgoing));
  const std::optional<HttpAnswer>& answer = exchanged.answer;
  // `self` must be tested before any member is touched, as the loader may have died during the
  // wait. An aborted request has already been taken out of m_inFlight by whoever aborted it.
  if (!self || abort->isAborted()) co_return;
  QImage image;
  if (answer && answer->status == 200) image = decodeMapTile(answer->body);
  if (image.isNull()) {
    // The failure is noted before finished(), which pumps again: without a retry time the same
    // tile would be requested straight away.
    failed(address);
    finished(address, abort);
    co_return;
  }
  m_failures.remove(address);
  const std::optional<qint64> keepMs = mapTileKeepForMs(*answer);
  const qint64 now = Clock::instance().nowMsSinceEpoch();
  // An answer that may not be kept on disk is still drawn for a while.
  tileMemory().put(address, std::move(image), now + keepMs.value_or(kMapTileUnstoredKeepMs));
  if (keepMs) writeTileFile(address, answer->body, now + *keepMs);
  finished(address, abort);
  emit tileArrived();
}

void MapTileLoader::failed(const QString& address) {
  Failure& failure = m_failures[address];
  ++failure.count;
  // The pauses run 2 s, 4 s, 8 s and so on up to 256 s at the eighth failure in a row, then stay
  // at 300 s. Limiting the shift to 12 keeps a long row of failures from overflowing it.
  const qint64 pause = std::min(kMapTileLastRetryMs, kMapTileFirstRetryMs << std::min(failure.count - 1, 12));
  failure.retryAtMs = Clock::instance().nowMsSinceEpoch() + pause;
}

void MapTileLoader::finished(const QString& address, const std::shared_ptr<HttpAbortHandle>& abort) {
  const auto it = m_inFlight.find(address);
  // The handle is compared because the tile may have been dropped and wanted again meanwhile, and
  // the newer request under the same address must keep its entry.
  if (it != m_inFlight.end() && it->abort == abort) m_inFlight.erase(it);
  pump();
}
