// Positions from GeoClue (org.freedesktop.GeoClue2) on the system bus. GeoClue
// asks its own agent whether this program may locate the computer, so a
// client that starts counts as permitted.

#include "core/services/location/position_source.h"

#include "core/runtime/async.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QPointer>

#include <stdexcept>

namespace {

const QString kGeoClueService = QStringLiteral("org.freedesktop.GeoClue2");
const QString kGeoClueClientInterface = QStringLiteral("org.freedesktop.GeoClue2.Client");
const QString kGeoClueLocationInterface = QStringLiteral("org.freedesktop.GeoClue2.Location");
constexpr unsigned kGeoClueAccuracyExact = 8;

// Opens a proxy for one location object and reads its properties over the bus, blocking while it
// waits. Gives null when the object cannot be reached.
std::optional<PositionFix> readGeoClueLocation(const QDBusObjectPath& path) {
  QDBusInterface location(kGeoClueService, path.path(), kGeoClueLocationInterface, QDBusConnection::systemBus());
  if (!location.isValid()) return std::nullopt;
  PositionFix fix;
  fix.latitude = location.property("Latitude").toDouble();
  fix.longitude = location.property("Longitude").toDouble();
  const QVariant accuracy = location.property("Accuracy");
  // An accuracy that cannot be read stays unset instead of turning into 0 metres.
  if (accuracy.isValid()) fix.accuracyMeters = accuracy.toDouble();
  // GeoClue reports unknown altitude and speed as -G_MAXDOUBLE and -1.
  const double altitude = location.property("Altitude").toDouble();
  // A wide threshold avoids comparing for the exact lowest double: about -1.8e308 falls below it,
  // while a real height such as -430 passes.
  if (altitude > -1.0e300) fix.altitudeMeters = altitude;
  const double speed = location.property("Speed").toDouble();
  // Zero is a real speed, standing still, and is kept; -1 leaves the field unset.
  if (speed >= 0) fix.speedMetersPerSecond = speed;
  // The time is the moment of this reading, not one taken from GeoClue.
  fix.timestampUtc = Clock::instance().nowUtc();
  return fix;
}

// One GeoClue client: created, configured and started; stopped when destroyed.
class GeoClueClient : public QObject {
  Q_OBJECT
public:
  // The order matters: the client is configured and its signal connected before Start, so the
  // first update finds a listener. A step that fails throws, and once the client object exists its
  // destructor then sends Stop.
  static std::unique_ptr<GeoClueClient> start() {
    QDBusInterface manager(kGeoClueService, QStringLiteral("/org/freedesktop/GeoClue2/Manager"),
                           QStringLiteral("org.freedesktop.GeoClue2.Manager"), QDBusConnection::systemBus());
    QDBusReply<QDBusObjectPath> client = manager.call(QStringLiteral("GetClient"));
    if (!client.isValid()) throw std::runtime_error("GeoClue gave no client");
    // The constructor is private, so std::make_unique could not call it.
    auto self = std::unique_ptr<GeoClueClient>(new GeoClueClient(client.value()));
    if (!self->m_client->isValid()) throw std::runtime_error("GeoClue client unusable");
    self->m_client->setProperty("DesktopId", QStringLiteral("halvix"));
    self->m_client->setProperty("RequestedAccuracyLevel", kGeoClueAccuracyExact);
    self->m_client->setProperty("DistanceThreshold", 0u);
    // The slot is looked up by its signature as text: renaming it or changing its parameters still
    // compiles, but the updates stop arriving.
    QDBusConnection::systemBus().connect(kGeoClueService, client.value().path(), kGeoClueClientInterface, QStringLiteral("LocationUpdated"),
                                         self.get(), SLOT(onLocationUpdated(QDBusObjectPath, QDBusObjectPath)));
    QDBusReply<void> started = self->m_client->call(QStringLiteral("Start"));
    if (!started.isValid()) throw std::runtime_error("GeoClue refused to locate");
    return self;
  }
  ~GeoClueClient() override {
    // Does not wait for the reply, so destroying a client is not held up by the service.
    if (m_client->isValid()) m_client->call(QDBus::NoBlock, QStringLiteral("Stop"));
  }

  // Until there is a first fix, GeoClue gives "/" as the location path; that reads as no position
  // yet.
  std::optional<PositionFix> current() const {
    const QVariant path = m_client->property("Location");
    const auto object = path.value<QDBusObjectPath>();
    if (object.path().isEmpty() || object.path() == QLatin1String("/")) return std::nullopt;
    return readGeoClueLocation(object);
  }

  std::function<void(const PositionFix&)> onPosition;

private Q_SLOTS:
  // The first argument is the previous location and is not needed. An update whose location cannot
  // be read is skipped, as is one that arrives while onPosition is empty, which is the case for a
  // client made by currentPosition.
  void onLocationUpdated(const QDBusObjectPath&, const QDBusObjectPath& latest) {
    if (const auto fix = readGeoClueLocation(latest); fix && onPosition) onPosition(*fix);
  }

private:
  explicit GeoClueClient(const QDBusObjectPath& path)
      : m_client(std::make_unique<QDBusInterface>(kGeoClueService, path.path(), kGeoClueClientInterface, QDBusConnection::systemBus())) {}
  std::unique_ptr<QDBusInterface> m_client;
};

// Owns the running client, so dropping the subscription stops GeoClue and ends the callbacks.
class GeoClueSubscription final : public PositionSubscription {
public:
  explicit GeoClueSubscription(std::unique_ptr<GeoClueClient> client) : m_client(std::move(client)) {}

private:
  std::unique_ptr<GeoClueClient> m_client;
};

class GeoCluePositionSource final : public PositionSource {
public:
  QCoro::Task<bool> isServiceEnabled() override {
    // The interface pointer is null when there is no connection to the system bus; that counts as
    // disabled.
    auto* bus = QDBusConnection::systemBus().interface();
    co_return bus && bus->isServiceRegistered(kGeoClueService).value();
  }
  QCoro::Task<LocationPermission> checkPermission() override {
    const bool enabled = co_await isServiceEnabled();
    co_return enabled ? LocationPermission::always : LocationPermission::denied;
  }
  // Shows no prompt of its own and gives the same answer as checkPermission.
  QCoro::Task<LocationPermission> requestPermission() override {
    const LocationPermission permission = co_await checkPermission();
    co_return permission;
  }
  QCoro::Task<std::optional<PositionFix>> lastKnownPosition() override { co_return std::nullopt; }
  QCoro::Task<PositionFix> currentPosition() override {
    // The client belongs to this call, so both the return and the throw below stop it.
    auto client = GeoClueClient::start();
    // The first fix arrives as a LocationUpdated shortly after the start.
    for (int attempt = 0; attempt < 20; ++attempt) {
      // Polls the Location property, first at once and then every 500 ms: 20 rounds make about 10
      // seconds before the call gives up.
      if (const auto fix = client->current()) co_return *fix;
      co_await delay(Millis(500));
    }
    throw std::runtime_error("no position");
  }
  std::unique_ptr<PositionSubscription> listen(std::function<void(const PositionFix&)> onPosition) override {
    auto client = GeoClueClient::start();
    // Set after Start has returned. Updates are delivered through the event loop, so none can slip
    // in before this line.
    client->onPosition = std::move(onPosition);
    return std::make_unique<GeoClueSubscription>(std::move(client));
  }
};

}  // namespace

std::unique_ptr<PositionSource> createPlatformPositionSource() { return std::make_unique<GeoCluePositionSource>(); }

#include "geoclue_position_source.moc"
