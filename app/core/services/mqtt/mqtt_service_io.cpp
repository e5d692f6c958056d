#include "core/services/mqtt/mqtt_service_io.h"

#include "core/config/app_env.h"
#include "core/config/build_settings.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/runtime/guarded_zone.h"
#include "core/services/diagnostics/auth_telemetry.h"
#include "core/services/mqtt/paho_mqtt_client.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/utils/ordered_json.h"
#include "platform/network_links.h"

#include <QDebug>
#include <QDir>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

constexpr int connectTriesPerAttempt = 3;
constexpr int commandQos = 1;

// Empty ids and ids with a level separator, a wildcard or a NUL would put
// the command on another topic.
bool isTopicSafe(const QString& id) {
  return !id.isEmpty() && !id.contains(u'/') && !id.contains(u'+') && !id.contains(u'#') && !id.contains(QChar(0));
}

// Invalid UTF-8 reads as empty text.
QString decodeUtf8Strict(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(bytes);
  return decoder.hasError() ? QString() : text;
}

// The configured endpoint with its port made explicit (443 when it names none).
QString serverUri(const QString& configured) {
  const QUrl url(configured);
  if (!url.isValid() || url.scheme().compare(u"wss", Qt::CaseInsensitive) != 0 || url.host().isEmpty())
    throw std::runtime_error("mqtt: the broker address is not a wss URL");
  const QString host = url.host().contains(u':') ? u'[' + url.host() + u']' : url.host();
  QString uri = QStringLiteral("wss://%1:%2").arg(host).arg(url.port(443));
  uri += url.path(QUrl::FullyEncoded);
  if (url.hasQuery()) uri += u'?' + url.query(QUrl::FullyEncoded);
  return uri;
}

template <typename... A>
std::function<void(A...)> guardedBy(const QPointer<QObject>& owner, bool owned, std::function<void(A...)> f) {
  if (!f || !owned) return f;
  return [owner, f = std::move(f)](A... args) {
    if (owner) f(args...);
  };
}

}  // namespace

QString mqttUserNamespaceFilter(const QString& userId) { return QStringLiteral("halvix/u/") + userId + QStringLiteral("/#"); }

std::optional<QString> mqttCommandTopic(const QString& userId, const QString& deviceId) {
  if (!isTopicSafe(userId) || !isTopicSafe(deviceId)) return std::nullopt;
  return QStringLiteral("halvix/u/") + userId + QStringLiteral("/cmd/") + deviceId + QStringLiteral("/socket");
}

QString mqttDeviceClientId(const QString& userId, qint64 msSinceEpoch) {
  return QStringLiteral("app-") + userId + u'-' + QString::number(msSinceEpoch);
}

Millis mqttReconnectDelay(int failures, qint64 wallMsSinceEpoch) {
  const int n = std::clamp(failures, 1, 7);
  const qint64 jitter = ((wallMsSinceEpoch % 1000) + 1000) % 1000;
  return Millis(std::min<qint64>((qint64(1) << n) * 1000 + jitter, 120'000));
}

MqttServicePorts MqttServicePorts::defaults() {
  MqttServicePorts p;
  p.sessionUserId = []() -> QCoro::Task<QString> {
    const AuthSession session = co_await AuthStorage::readLive();
    co_return session.userId.value_or(QString());
  };
  p.accessToken = [] { return ApiClient::freshAccessToken(); };
  p.accountEpoch = [] { return AuthStorage::accountEpoch(); };
  return p;
}

MqttService& MqttService::instance() { return AccountSession::current().get<MqttService>(); }

bool MqttService::liveConnected() {
  AccountSession* session = AccountSession::currentIfAny();
  return session && !session->isEnding() && session->get<MqttService>().isConnected();
}

MqttService::MqttService(AccountSession::Key)
    : m_ports(MqttServicePorts::defaults()), m_watchContext(std::make_unique<QObject>()) {}

// The account's session ends: the connection closes and nothing reconnects.
MqttService::~MqttService() { disconnect(); }

void MqttService::setPorts(MqttServicePorts ports) { m_ports = std::move(ports); }

QStringList MqttService::tags() const {
  QStringList out;
  for (const Registration& r : m_sets) out.append(r.tag);
  return out;
}

QCoro::Task<> MqttService::connect(QObject* owner, MqttDeviceHandlers::AliveFn onAlive,
                                   MqttDeviceHandlers::ConnectionStateFn onConnectionState,
                                   MqttDeviceHandlers::SocketFn onSocket, QString tag, MqttNamedHandlers named) {
  MqttDeviceHandlers h;
  h.onAlive = std::move(onAlive);
  h.onConnectionState = std::move(onConnectionState);
  h.onSocket = std::move(onSocket);
  h.onTemperature = std::move(named.onTemperature);
  h.onTemperatureAlive = std::move(named.onTemperatureAlive);
  h.onDetectorReading = std::move(named.onDetectorReading);
  h.onDetectorAlive = std::move(named.onDetectorAlive);
  h.onCoverReading = std::move(named.onCoverReading);
  h.onCoverAlive = std::move(named.onCoverAlive);
  h.onVoiceHub = std::move(named.onVoiceHub);
  h.onVoiceHubAlive = std::move(named.onVoiceHubAlive);
  registerHandlers(owner, std::move(h), tag);

  m_wanted = true;
  startConnectivityWatch();
  co_await attemptConnect();
}

void MqttService::observe(QObject* owner, MqttDeviceHandlers handlers, QString tag) {
  registerHandlers(owner, std::move(handlers), tag);
}

void MqttService::registerHandlers(QObject* owner, MqttDeviceHandlers given, const QString& tag) {
  pruneOwners();
  Registration next;
  next.tag = tag;
  next.owner = owner;
  next.owned = owner != nullptr;
  MqttDeviceHandlers& h = next.handlers;
  // Every callback keeps the guard of the call that gave it, so one kept
  // from an earlier owner still stops when that owner goes.
  const auto guard = [&](auto f) { return guardedBy(next.owner, next.owned, std::move(f)); };
  h.onAlive = guard(std::move(given.onAlive));
  h.onConnectionState = guard(std::move(given.onConnectionState));
  h.onSocket = guard(std::move(given.onSocket));
  h.onTemperature = guard(std::move(given.onTemperature));
  h.onTemperatureAlive = guard(std::move(given.onTemperatureAlive));
  h.onDetectorReading = guard(std::move(given.onDetectorReading));
  h.onDetectorAlive = guard(std::move(given.onDetectorAlive));
  h.onCoverReading = guard(std::move(given.onCoverReading));
  h.onCoverAlive = guard(std::move(given.onCoverAlive));
  h.onVoiceHub = guard(std::move(given.onVoiceHub));
  h.onVoiceHubAlive = guard(std::move(given.onVoiceHubAlive));

  auto existing = std::find_if(m_sets.begin(), m_sets.end(), [&](const Registration& r) { return r.tag == tag; });
  if (existing != m_sets.end()) {
    const MqttDeviceHandlers& old = existing->handlers;
    const auto keep = [](auto& mine, const auto& theirs) {
      if (!mine) mine = theirs;
    };
    keep(h.onAlive, old.onAlive);
    keep(h.onConnectionState, old.onConnectionState);
    keep(h.onSocket, old.onSocket);
    keep(h.onTemperature, old.onTemperature);
    keep(h.onTemperatureAlive, old.onTemperatureAlive);
    keep(h.onDetectorReading, old.onDetectorReading);
    keep(h.onDetectorAlive, old.onDetectorAlive);
    keep(h.onCoverReading, old.onCoverReading);
    keep(h.onCoverAlive, old.onCoverAlive);
    keep(h.onVoiceHub, old.onVoiceHub);
    keep(h.onVoiceHubAlive, old.onVoiceHubAlive);
    *existing = std::move(next);
  } else {
    m_sets.append(std::move(next));
  }
  if (owner) QObject::connect(owner, &QObject::destroyed, this, &MqttService::pruneOwners, Qt::UniqueConnection);
}

void MqttService::pruneOwners() {
  m_sets.removeIf([](const Registration& r) { return r.owned && r.owner.isNull(); });
}

QList<MqttDeviceHandlers> MqttService::liveHandlers() {
  pruneOwners();
  QList<MqttDeviceHandlers> out;
  out.reserve(m_sets.size());
  for (const Registration& r : m_sets) out.append(r.handlers);
  return out;
}

bool MqttService::isConnected() const { return m_client && m_connected && m_client->isConnected(); }

QCoro::Task<> MqttService::attemptConnect() {
  if (!m_wanted || isConnected() || m_connecting) co_return;
  m_connecting = true;
  const quint64 run = ++m_attemptRun;

  const QPointer<MqttService> self(this);
  const quint64 epoch = m_ports.accountEpoch();
  QString userId;
  QString token;
  try {
    userId = co_await m_ports.sessionUserId();
    if (self) token = (co_await m_ports.accessToken()).trimmed();
  } catch (...) {
    qDebug().noquote() << "[MQTT] session read failed:" << GuardedZone::describe(std::current_exception());
    token.clear();
  }
  if (!self || run != m_attemptRun) co_return;  // gone with its session, or disconnect took over

  MqttConnectBind decision = MqttConnectBind::bind;
  if (userId.isEmpty() || token.isEmpty())
    decision = MqttConnectBind::noSession;
  else if (m_ports.accountEpoch() != epoch)
    decision = MqttConnectBind::staleEpoch;
  if (decision != MqttConnectBind::bind) {
    qDebug().noquote() << "[MQTT] not connecting:"
                       << (decision == MqttConnectBind::noSession ? "no session" : "account changed");
    m_connecting = false;
    co_return;
  }

  m_userId = userId;
  bool failed = false;
  try {
    m_connected = false;
    m_client = buildClient(userId, token);  // an earlier attempt's client goes without further action
    PahoMqttClient* client = m_client.get();
    bool accepted = false;
    for (int i = 0; i < connectTriesPerAttempt && !accepted; ++i) {
      const PahoMqttClient::ConnectResult result = co_await client->connect();
      if (!self || run != m_attemptRun) co_return;
      accepted = result.accepted;
      if (!accepted) qDebug().noquote() << "[MQTT] CONNECT refused:" << result.code << result.reason;
    }
    // The connection counts only once the broker granted the subscription:
    // before that no device state arrives, and a replay would run blind.
    bool granted = false;
    if (accepted) {
      granted = co_await resubscribe(client);
      if (!self || run != m_attemptRun) co_return;
      if (!granted && client->isConnected()) {
        AppErrorReport report;
        report.extra = QVariantMap{{QStringLiteral("filter"), mqttUserNamespaceFilter(userId)}};
        AppErrors::report(QStringLiteral("the broker refused the subscription"), QStringLiteral("mqtt.subscribe"),
                          report);
      }
    }
    if (granted) {
      m_connected = true;
      onConnected();
      m_failures = 0;
    } else {
      failed = true;
    }
  } catch (...) {
    qDebug().noquote() << "[MQTT] attempt failed:" << GuardedZone::describe(std::current_exception());
    failed = true;
  }
  if (failed) {
    cleanupClient();
    scheduleReconnect();  // also when no client could be built
  }
  m_connecting = false;
}

int MqttService::keepAliveSeconds() {
  bool ok = false;
  const int set = BuildSettings::instance().string(QStringLiteral("mqttKeepAliveSeconds")).trimmed().toInt(&ok);
  return ok && set > 0 ? set : 10;
}

std::unique_ptr<PahoMqttClient> MqttService::buildClient(const QString& userId, const QString& token) {
  PahoMqttClient::Settings settings;
  settings.serverUri = serverUri(AppEnv::mqttUrl());
  settings.clientId = mqttDeviceClientId(userId, Clock::instance().nowMsSinceEpoch());
  settings.userName = userId.trimmed();
  settings.password = token;
  settings.trustStorePath = trustStorePath();
  settings.keepAliveSeconds = keepAliveSeconds();
  settings.connectTimeoutSeconds = 5;
  PahoMqttClient::Events events;
  // A loss before the connection counted is the running attempt's to report.
  events.connectionLost = [this] {
    if (!std::exchange(m_connected, false)) return;
    onDisconnected();
  };
  events.message = [this](const QString& topic, const QByteArray& payload, bool retained) {
    onMessage(topic, payload, retained);
  };
  return std::make_unique<PahoMqttClient>(settings, std::move(events));
}

// Paho reads trust from a PEM file: with extra authorities configured it gets
// a private bundle of the system's roots and those; otherwise its defaults.
QString MqttService::trustStorePath() {
  const QList<QSslCertificate> extra = BuildSettings::instance().extraCaCertificates();
  if (extra.isEmpty()) return {};
  // Slow to read, so read once; kept as text, a fraction of the parsed
  // certificates' size.
  static const QByteArray systemRoots = [] {
    QByteArray roots;
    for (const QSslCertificate& c : QSslConfiguration::systemCaCertificates()) roots += c.toPem();
    roots.squeeze();
    return roots;
  }();
  QByteArray pem = systemRoots;
  for (const QSslCertificate& c : extra) pem += c.toPem();
  if (m_trustBundle && pem == m_trustBundlePem) return m_trustBundle->fileName();
  auto file = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("halvix-mqtt-ca-XXXXXX.pem")));
  if (!file->open() || file->write(pem) != pem.size() || !file->flush())
    throw std::runtime_error("mqtt: cannot write the trust bundle");
  file->close();
  m_trustBundle = std::move(file);
  pem.squeeze();
  m_trustBundlePem = pem;
  return m_trustBundle->fileName();
}

void MqttService::onConnected() {
  m_failures = 0;
  AuthTelemetry::mqttConnected();
  notifyConnection(true);
}

void MqttService::onDisconnected() {
  AuthTelemetry::mqttDisconnected();
  notifyConnection(false);
  scheduleReconnect();
}

void MqttService::notifyConnection(bool connected) {
  for (const MqttDeviceHandlers& h : liveHandlers()) {
    if (!h.onConnectionState) continue;
    try {
      h.onConnectionState(connected);
    } catch (...) {
      GuardedZone::report(std::current_exception(), QStringLiteral("mqtt.connection_state"));
    }
  }
}

QCoro::Task<bool> MqttService::resubscribe(PahoMqttClient* client) {
  if (!client || m_userId.isEmpty()) co_return false;
  const bool granted = co_await client->subscribe(mqttUserNamespaceFilter(m_userId), 1);
  if (!granted) qDebug() << "[MQTT] subscription not granted";
  co_return granted;
}

void MqttService::onMessage(const QString& topic, const QByteArray& payload, bool retained) {
  const QString text = decodeUtf8Strict(payload);
  const QPointer<MqttService> self(this);
  m_deliveringRetained = retained;
  try {
    routeMqttDeviceMessage(m_kinds, liveHandlers(), text, topic, m_userId);
  } catch (...) {
    qDebug().noquote() << "[MQTT] message on" << topic
                       << "dropped:" << GuardedZone::describe(std::current_exception());
  }
  if (self) m_deliveringRetained = false;
}

void MqttService::scheduleReconnect() {
  if (!m_wanted || m_reconnectTimer.isActive() || isConnected()) return;
  ++m_failures;
  const Millis wait = mqttReconnectDelay(m_failures, Clock::instance().nowMsSinceEpoch());
  qDebug().noquote() << "[MQTT] reconnect in" << wait.count() << "ms after" << m_failures << "failures";
  m_reconnectTimer = Clock::instance().startTimer(wait, false, this, [this] {
    m_reconnectTimer = ClockTimer();
    fireAndForget(attemptConnect(), QStringLiteral("mqtt.reconnect"));
  });
}

void MqttService::cleanupClient() {
  m_connected = false;
  std::unique_ptr<PahoMqttClient> client = std::move(m_client);
  if (!client) return;
  PahoMqttClient::close(std::move(client));
  onDisconnected();
}

void MqttService::disconnect() {
  m_wanted = false;
  m_reconnectTimer.cancel();
  m_failures = 0;
  ++m_attemptRun;  // a running attempt stops at its next step
  m_connecting = false;
  cleanupClient();
}

QCoro::Task<bool> MqttService::publishCommand(QString deviceId, nlohmann::ordered_json payload) {
  if (!isConnected() || m_userId.isEmpty()) co_return false;
  const std::optional<QString> topic = mqttCommandTopic(m_userId, deviceId);
  if (!topic) {
    qDebug().noquote() << "[MQTT] command refused: an id would change the topic";
    co_return false;
  }
  QByteArray bytes;
  try {
    bytes = QByteArray::fromStdString(payload.dump(-1, ' ', false));  // UTF-8
  } catch (...) {
    qDebug().noquote() << "[MQTT] command not encoded:" << GuardedZone::describe(std::current_exception());
    co_return false;
  }
  // The client is safe to await while it goes: the answer is then false.
  const bool acknowledged = co_await m_client->publish(*topic, bytes, commandQos, false);
  if (!acknowledged) qDebug().noquote() << "[MQTT] command not acknowledged on" << *topic;
  co_return acknowledged;
}

QCoro::Task<bool> MqttService::changeSocketStatus(QString deviceId, QString socketId, bool status) {
  OrderedJson payload = OrderedJson::object();
  payload["deviceId"] = deviceId.toStdString();
  payload["socketId"] = socketId.toStdString();
  payload["status"] = status;
  const bool sent = co_await publishCommand(deviceId, std::move(payload));
  co_return sent;
}

// Never cancelled: the client follows the computer's links for the whole run.
void MqttService::startConnectivityWatch() {
  if (m_watchStarted) return;
  m_watchStarted = true;
  if (!QObject::connect(&NetworkLinkService::instance(), &NetworkLinkService::linksChanged, m_watchContext.get(),
                        [this](const QList<NetworkLink>& links) { onLinksChanged(links); }))
    qDebug() << "[MQTT] no network watch";
}

void MqttService::onLinksChanged(const QList<NetworkLink>& links) {
  if (m_lastLinks && *m_lastLinks == links) return;
  m_lastLinks = links;
  const bool anyLink = std::any_of(links.begin(), links.end(), [](NetworkLink l) { return l != NetworkLink::none; });
  if (!anyLink || !m_wanted || isConnected() || m_connecting) return;
  m_failures = 0;
  m_reconnectTimer.cancel();
  fireAndForget(attemptConnect(), QStringLiteral("mqtt.network_change"));
}

