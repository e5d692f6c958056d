// The live side of the home screen: MQTT callbacks, the live-problem grace,
// the LAN ping, the offline-queue replay, reloads on mode, account and
// foreground changes, and the controls the screen hands to it.

#include "features/dashboard/presentation/controller/dashboard_screen_state.h"

#include "core/design_system/halvix_texts.h"
#include "core/runtime/async.h"
#include "core/services/devices/device_hub_switch.h"
#include "core/services/devices/device_kind_repository.h"
#include "core/services/devices/socket_toggle_flow.h"
#include "core/services/lan/device_control.h"
#include "core/services/lan/lan_credentials.h"
#include "core/services/lan/lan_device_client.h"
#include "core/services/lan/lan_http.h"
#include "core/services/mqtt/mqtt_service_io.h"
#include "core/services/realtime/signalr_service.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/settings_store.h"
#include "core/shared/utils/json_read.h"
#include "features/dashboard/data/dashboard_api.h"
#include "l10n/keys/dashboard.h"

#include <QPointer>
#include <QUrl>

#include <stdexcept>

namespace {

const AppLocalizations& liveTexts() { return HalvixTexts::current(); }

QJsonObject merged(QJsonObject base, const QJsonObject& over) {
  for (auto it = over.begin(); it != over.end(); ++it) base.insert(it.key(), it.value());
  return base;
}

std::optional<QJsonObject> recordFor(const QList<QJsonObject>& records, const QString& deviceId) {
  for (const QJsonObject& r : records)
    if (DashboardRecords::recordId(r) == deviceId) return r;
  return std::nullopt;
}

QCoro::Task<bool> sendQueued(QPointer<DashboardScreenState> state, QueuedToggle item) {
  if (!state) co_return false;
  try {
    co_await state->cloudSocketCommand(item.deviceId, item.socketId, item.status);
    co_return true;
  } catch (...) {
    // Not sent: the command stays queued for the next flush.
    co_return false;
  }
}

QCoro::Task<> sendToCloud(QPointer<DashboardScreenState> state, QString deviceId, QString socketId, bool on) {
  if (!state) throw std::runtime_error("No cloud transport connected");
  co_await state->cloudSocketCommand(deviceId, socketId, on);
}

}  // namespace

// ---------------------------------------------------------------- subscription

MqttDeviceHandlers DashboardScreenState::handlers() {
  QPointer<DashboardScreenState> self(this);
  MqttDeviceHandlers h;
  h.onAlive = [self](const QString& id, bool alive) {
    if (self) self->onAlive(id, alive);
  };
  h.onSocket = [self](const QString& id, const QString& socket, bool on) {
    if (self) self->onSocket(id, socket, on);
  };
  h.onConnectionState = [self](bool connected) {
    if (self) self->onMqttConnection(connected);
  };
  h.onTemperature = [self](const QString& id, std::optional<double> c, std::optional<double> h) {
    if (self) self->onTemperature(id, c, h);
  };
  h.onTemperatureAlive = [self](const QString& id, bool alive) {
    if (self) self->onTemperatureAlive(id, alive);
  };
  h.onDetectorReading = [self](const QString&, const QString& id, const QJsonObject& reading) {
    if (self) self->onDetectorReading(id, reading);
  };
  h.onDetectorAlive = [self](const QString&, const QString& id, bool alive) {
    if (self) self->onDetectorAlive(id, alive);
  };
  h.onCoverReading = [self](const QString&, const QString& id, const QJsonObject& reading) {
    if (self) self->onCoverReading(id, reading);
  };
  h.onCoverAlive = [self](const QString&, const QString& id, bool alive) {
    if (self) self->onCoverAlive(id, alive);
  };
  h.onVoiceHub = [self](const QString& id, const QJsonObject& reading) {
    if (self) self->onVoiceHub(id, reading);
  };
  h.onVoiceHubAlive = [self](const QString& id, bool alive) {
    if (self) self->onVoiceHubAlive(id, alive);
  };
  return h;
}

QCoro::Task<> DashboardScreenState::startLive(int generation) {
  Q_UNUSED(generation);
  if (!m_mounted) co_return;
  QPointer<DashboardScreenState> self(this);
  const MqttDeviceHandlers h = handlers();
  if (deviceHubEnabled && m_hub) {
    SignalRService::Callbacks callbacks;
    callbacks.onAlive = h.onAlive;
    // A report over the hub also outdates an older queued command.
    callbacks.onSocket = [socket = h.onSocket](const QString& id, const QString& socketId, bool on) {
      DeviceControl::instance().noteReportedState(id, socketId);
      socket(id, socketId, on);
    };
    callbacks.onTemperature = h.onTemperature;
    callbacks.onTemperatureAlive = h.onTemperatureAlive;
    callbacks.onDetectorReading = h.onDetectorReading;
    callbacks.onDetectorAlive = h.onDetectorAlive;
    callbacks.onCoverReading = h.onCoverReading;
    callbacks.onCoverAlive = h.onCoverAlive;
    callbacks.onVoiceHub = h.onVoiceHub;
    callbacks.onVoiceHubAlive = h.onVoiceHubAlive;
    callbacks.onConnectionState = [self](bool connected) {
      if (self) self->onHubConnection(connected);
    };
    std::vector<QCoro::Task<>> connecting;
    connecting.push_back(m_hub->connect(std::move(callbacks)));
    (void)co_await waitAllWithin(std::move(connecting), hubConnectLimit);
    if (!self || !m_mounted) co_return;
  }
  // The account's device control replays the offline queue on every MQTT
  // connection, made before the link so that it hears this one; the screen
  // tells how many went out.
  if (!m_replayListener)
    m_replayListener = connect(&DeviceControl::instance(), &DeviceControl::queueReplayed, this,
                               [this](int sent) { onQueueReplayed(sent); });
  MqttService& mqtt = MqttService::instance();
  // A client that is already connected calls no connection callback.
  m_mqttConnected = mqtt.isConnected();
  MqttNamedHandlers named;
  named.onTemperature = h.onTemperature;
  named.onTemperatureAlive = h.onTemperatureAlive;
  named.onDetectorReading = h.onDetectorReading;
  named.onDetectorAlive = h.onDetectorAlive;
  named.onCoverReading = h.onCoverReading;
  named.onCoverAlive = h.onCoverAlive;
  named.onVoiceHub = h.onVoiceHub;
  named.onVoiceHubAlive = h.onVoiceHubAlive;
  fireAndForget(mqtt.connect(this, h.onAlive, h.onConnectionState, h.onSocket, QString::fromLatin1(mqttTag), named),
                QStringLiteral("dashboard.mqtt"));
  evaluateLiveProblem();
  m_liveStarted = true;
  if (!m_hidden) startPinging();
  rebuild();
}

void DashboardScreenState::startPinging() {
  m_pingTimer = Clock::instance().startTimer(pingInterval, true, this, [this] {
    fireAndForget(pingAllDevicesIfNeeded(), QStringLiteral("dashboard.ping"));
  });
}

void DashboardScreenState::setShown(bool shown) {
  if (m_hidden == !shown) return;
  m_hidden = !shown;
  if (m_hidden) {
    m_pingTimer.cancel();
    return;
  }
  // Back on screen: the devices that went quiet meanwhile are asked at once.
  if (!m_mounted || !m_liveStarted || m_pingTimer.isActive()) return;
  startPinging();
  fireAndForget(pingAllDevicesIfNeeded(), QStringLiteral("dashboard.ping"));
}

void DashboardScreenState::onMqttConnection(bool connected) {
  if (!m_mounted) return;
  m_mqttConnected = connected;
  rebuild();
  evaluateLiveProblem();
  ConnectivityController::instance().setMqttConnected(connected);
}

void DashboardScreenState::onHubConnection(bool connected) {
  if (!m_mounted) return;
  m_hubConnected = connected;
  rebuild();
  evaluateLiveProblem();
  ConnectivityController::instance().setSignalrConnected(connected);
  if (connected) {
    fireAndForget(LanCredentials::instance().refreshFromCloud(), QStringLiteral("dashboard.lanKey"));
    fireAndForget(flushOfflineQueue(), QStringLiteral("dashboard.flush"));
  }
}

void DashboardScreenState::evaluateLiveProblem() {
  if (!m_mounted) return;
  if (m_hubConnected || m_mqttConnected) {
    m_liveProblemTimer.cancel();
    if (m_liveProblem) {
      m_liveProblem = false;
      rebuild();
    }
    return;
  }
  if (m_liveProblemTimer.isActive()) return;
  m_liveProblemTimer = Clock::instance().startTimer(liveProblemGrace, false, this, [this] {
    m_liveProblemTimer = ClockTimer();
    if (m_mounted && !m_hubConnected && !m_mqttConnected) {
      m_liveProblem = true;
      rebuild();
    }
  });
}

// ---------------------------------------------------------------- device callbacks

void DashboardScreenState::onAlive(const QString& deviceId, bool alive) {
  if (!m_mounted) return;
  if (ExtensionModel* device = extension(deviceId)) {
    if (device->isAlive == alive) return;
    device->isAlive = alive;
    Q_EMIT deviceChanged(deviceId);
  }
}

void DashboardScreenState::onSocket(const QString& deviceId, const QString& socketId, bool on) {
  if (!m_mounted) return;
  // The device's word sets the switch and ends its wait, also for a socket it does not have.
  m_toggles->confirm(deviceId, socketId, on);
}

void DashboardScreenState::onTemperature(const QString& deviceId, std::optional<double> celsius,
                                         std::optional<double> humidity) {
  if (!m_mounted) return;
  const TempReading* known = m_temps.find(deviceId);
  const TempReading base = known ? *known : TempReading{};
  m_temps.insert(deviceId, base.copyWith(celsius, humidity, Clock::instance().nowUtc(), true));
  Q_EMIT deviceChanged(deviceId);
}

void DashboardScreenState::onTemperatureAlive(const QString& deviceId, bool alive) {
  if (!m_mounted) return;
  if (const TempReading* known = m_temps.find(deviceId)) {
    m_temps.insert(deviceId, known->copyWith(std::nullopt, std::nullopt, std::nullopt, alive));
    Q_EMIT deviceChanged(deviceId);
  }
}

void DashboardScreenState::onDetectorReading(const QString& deviceId, const QJsonObject& reading) {
  if (!m_mounted) return;
  const QDateTime now = Clock::instance().nowUtc();
  if (const FamilyDeviceState* d = m_detectors.find(deviceId)) {
    m_detectors.insert(deviceId, d->copyWith(true, reading, now));
  } else if (const FamilyDeviceState* s = m_sensors.find(deviceId)) {
    m_sensors.insert(deviceId, s->copyWith(true, merged(s->reading, reading), now));
  } else {
    return;
  }
  Q_EMIT deviceChanged(deviceId);
}

void DashboardScreenState::onDetectorAlive(const QString& deviceId, bool alive) {
  if (!m_mounted) return;
  if (const FamilyDeviceState* d = m_detectors.find(deviceId)) {
    m_detectors.insert(deviceId, d->copyWith(alive));
  } else if (const FamilyDeviceState* s = m_sensors.find(deviceId)) {
    m_sensors.insert(deviceId, s->copyWith(alive));
  } else {
    return;
  }
  Q_EMIT deviceChanged(deviceId);
}

void DashboardScreenState::onCoverReading(const QString& deviceId, const QJsonObject& reading) {
  if (!m_mounted) return;
  if (const FamilyDeviceState* c = m_covers.find(deviceId)) {
    m_covers.insert(deviceId, c->copyWith(true, merged(c->reading, reading), Clock::instance().nowUtc()));
    Q_EMIT deviceChanged(deviceId);
  }
}

void DashboardScreenState::onCoverAlive(const QString& deviceId, bool alive) {
  if (!m_mounted) return;
  if (const FamilyDeviceState* c = m_covers.find(deviceId)) {
    m_covers.insert(deviceId, c->copyWith(alive));
    Q_EMIT deviceChanged(deviceId);
  }
}

void DashboardScreenState::onVoiceHub(const QString& deviceId, const QJsonObject& reading) {
  if (!m_mounted) return;
  if (const FamilyDeviceState* v = m_voiceHubs.find(deviceId)) {
    m_voiceHubs.insert(deviceId, v->copyWith(true, merged(v->reading, reading), Clock::instance().nowUtc()));
    Q_EMIT deviceChanged(deviceId);
  }
}

void DashboardScreenState::onVoiceHubAlive(const QString& deviceId, bool alive) {
  if (!m_mounted) return;
  if (const FamilyDeviceState* v = m_voiceHubs.find(deviceId)) {
    m_voiceHubs.insert(deviceId, v->copyWith(alive));
    Q_EMIT deviceChanged(deviceId);
  }
}

// ---------------------------------------------------------------- LAN ping

QCoro::Task<bool> DashboardScreenState::quickPing(QString address) {
  const std::optional<QUrl> url = LanDeviceClient::pingUrl(address);
  if (!url) co_return false;
  LanHttpRequest request;
  request.url = *url;
  request.whole = pingTimeout;
  request.firstByte = pingTimeout;
  request.afterFirstByte = pingTimeout;
  request.maxAnswerBytes = 4096;
  try {
    const LanHttpAnswer answer = co_await LanHttp::get(std::move(request));
    co_return answer.status == 200;
  } catch (...) {
    // Unreachable on the LAN: the device counts as not answering.
    co_return false;
  }
}

QCoro::Task<> DashboardScreenState::pingAllDevicesIfNeeded() {
  QPointer<DashboardScreenState> self(this);
  const QList<ExtensionModel> devices = m_extensions;
  bool dirty = false;
  for (const ExtensionModel& device : devices) {
    if (device.isAlive) continue;
    const QString address = device.localIP.value_or(QString());
    if (address.trimmed().isEmpty()) continue;
    const bool answered = co_await quickPing(address);
    if (!self || !m_mounted) co_return;
    if (answered != m_lanReachable.contains(device.deviceId)) {
      if (answered) {
        m_lanReachable.insert(device.deviceId);
      } else {
        m_lanReachable.remove(device.deviceId);
      }
      dirty = true;
    }
  }
  if (dirty) rebuild();
}

// ---------------------------------------------------------------- cloud path

bool DashboardScreenState::cloudConnected() const {
  return (deviceHubEnabled && m_hub && m_hub->connected()) || MqttService::liveConnected();
}

QCoro::Task<> DashboardScreenState::cloudSocketCommand(QString deviceId, QString socketId, bool on) {
  QPointer<DashboardScreenState> self(this);
  const bool published = co_await MqttService::instance().changeSocketStatus(deviceId, socketId, on);
  if (published) co_return;
  if (!self) throw std::runtime_error("No cloud transport connected");
  if (deviceHubEnabled && m_hub && m_hub->connected()) {
    co_await m_hub->changeSocketStatus(deviceId, socketId, on);
    co_return;
  }
  throw std::logic_error("No cloud transport connected");
}

QCoro::Task<> DashboardScreenState::flushOfflineQueue() {
  if (!cloudConnected()) co_return;
  QPointer<DashboardScreenState> self(this);
  OfflineQueue::Sender sender = [self](QueuedToggle item) { return sendQueued(self, std::move(item)); };
  const int sent = co_await DeviceControl::instance().syncQueue(std::move(sender));
  if (self && sent > 0 && m_mounted) show(liveTexts().text(tx::dashboardSyncedOfflineChanges, sent));
}

void DashboardScreenState::onQueueReplayed(int sent) {
  if (sent > 0 && m_mounted) show(liveTexts().text(tx::dashboardSyncedOfflineChanges, sent));
}

// ---------------------------------------------------------------- reloads

void DashboardScreenState::scheduledLoad() {
  m_reloadTimer = Clock::instance().startTimer(reloadDelay, false, this, [this] {
    m_reloadTimer = ClockTimer();
    if (m_mounted) startLoad();
  });
}

void DashboardScreenState::onConnModeChanged() {
  if (!m_mounted) return;
  const ConnMode mode = ConnectivityController::instance().mode();
  if (m_connMode == mode) return;
  const std::optional<ConnMode> previous = m_connMode;
  m_connMode = mode;
  rebuild();
  if (mode == ConnMode::localOnly) {
    fireAndForget([]() -> QCoro::Task<> { (void)co_await LocalModeGate::instance().ensure(); }(),
                  QStringLiteral("dashboard.localGate"));
  } else if (mode == ConnMode::online) {
    const bool cameBack = previous && (*previous == ConnMode::offline || *previous == ConnMode::localOnly);
    if (cameBack || (!previous && !m_hasLoaded)) scheduledLoad();
  }
}

void DashboardScreenState::onActiveAccountChanged() {
  if (!m_mounted) return;
  const QString active = AccountStore::activeChanged().value().trimmed();
  if (!active.isEmpty() && active != m_userId) startLoad();
}

void DashboardScreenState::onLifecycleChanged(AppLifecycleState state) {
  const std::optional<AppLifecycleState> previous = m_lifecycleState;
  m_lifecycleState = state;
  if (m_mounted && previous && AppLifecycle::isResume(*previous, state)) startLoad();
}

// ---------------------------------------------------------------- controls

SocketToggleFlow* DashboardScreenState::makeToggleFlow() {
  QPointer<DashboardScreenState> self(this);
  SocketToggleFlow::Ports ports;
  ports.cloudConnected = [self] { return self && self->cloudConnected(); };
  ports.cloudSender = [self](const QString& deviceId, const QString& socketId, bool status) {
    return DeviceControl::CloudSender([self, deviceId, socketId, status] {
      return sendToCloud(self, deviceId, socketId, status);
    });
  };
  ports.apply = [self](const QString& deviceId, const QString& socketId, bool status) {
    if (!self || !self->m_mounted) return SocketReport::unknownDevice;
    ExtensionModel* device = self->extension(deviceId);
    if (!device) return SocketReport::unknownDevice;
    for (SocketModel& socket : device->sockets) {
      if (socket.socketId != socketId) continue;
      socket.status = status;
      return SocketReport::applied;
    }
    return SocketReport::unknownSocket;
  };
  ports.texts = [] {
    const AppLocalizations& t = liveTexts();
    return SocketToggleTexts{t.text(tx::dashboardLocalModeLocked), t.text(tx::dashboardSavedWillSync), t.text(tx::dashboardNoConfirmation),
                             t.text(tx::dashboardFailedUpdateSocket), t.text(tx::dashboardCommandNotKept)};
  };
  return new SocketToggleFlow(std::move(ports), this);
}

QCoro::Task<> DashboardScreenState::toggleSocket(QString deviceId, QString socketId) {
  ExtensionModel* device = extension(deviceId);
  if (!device || !m_mounted) co_return;
  SocketToggleTarget target;
  for (const SocketModel& s : device->sockets) {
    if (s.socketId != socketId) continue;
    target.deviceId = deviceId;
    target.socketId = socketId;
    target.status = s.status;
  }
  if (target.deviceId.isEmpty()) co_return;
  // Only the cloud's word on liveness: a device that answers on the LAN alone
  // keeps the LAN route.
  target.deviceAlive = device->isAlive;
  target.hubLocalIp = device->hubLocalIp;
  target.localIp = device->localIP;
  co_await m_toggles->toggle(std::move(target));
}

QCoro::Task<> DashboardScreenState::runReadingRefresh(QString deviceId, std::function<QCoro::Task<bool>()> fetch) {
  if (deviceId.isEmpty() || m_refreshing.contains(deviceId)) co_return;
  QPointer<DashboardScreenState> self(this);
  m_refreshing.insert(deviceId);
  Q_EMIT deviceChanged(deviceId);
  try {
    const bool found = co_await fetch();
    if (!self) co_return;
    if (m_mounted) show(found ? liveTexts().text(tx::dashboardReadingUpdated) : liveTexts().text(tx::dashboardReadingUnavailable));
  } catch (...) {
    // The user is told the reading could not be refreshed.
    if (!self) co_return;
    if (m_mounted) show(liveTexts().text(tx::dashboardReadingRefreshFailed));
  }
  if (!self) co_return;
  m_refreshing.remove(deviceId);
  if (m_mounted) Q_EMIT deviceChanged(deviceId);
}

QCoro::Task<bool> DashboardScreenState::refreshVoiceHub(QString deviceId) {
  QPointer<DashboardScreenState> self(this);
  const QList<QJsonObject> records = co_await DashboardApi::voiceHubs(m_userId);
  const std::optional<QJsonObject> record = recordFor(records, deviceId);
  if (!record) co_return false;
  if (!self || !m_mounted) co_return true;
  const FamilyDeviceState* old = m_voiceHubs.find(deviceId);
  FamilyDeviceState state;
  QString name = JsonRead::firstPresent(*record, {u"voiceHubName", u"VoiceHubName"}).value_or(QString());
  if (name.isEmpty()) name = old ? old->name : deviceId;
  state.name = name;
  state.isAlive = DashboardRecords::recordAlive(*record);
  state.reading = DashboardRecords::lastReadingFromRecord(*record);
  state.lastUpdateUtc = DashboardRecords::parseTimestamp(*record);
  m_voiceHubs.insert(deviceId, state);
  Q_EMIT deviceChanged(deviceId);
  co_return true;
}

QCoro::Task<bool> DashboardScreenState::refreshCover(CoverKind kind, QString deviceId) {
  QPointer<DashboardScreenState> self(this);
  const QList<QJsonObject> records = co_await DeviceKindRepository::byUser(kind, m_userId);
  const std::optional<QJsonObject> record = recordFor(records, deviceId);
  if (!record) co_return false;
  if (!self || !m_mounted) co_return true;
  const FamilyDeviceState* old = m_covers.find(deviceId);
  FamilyDeviceState state;
  state.kind = CoverKindX::name(kind);
  const QString nameKey = CoverKindX::nameKey(kind);
  const QString typeNameKey = CoverKindX::controller(kind) + QStringLiteral("Name");
  QString name = JsonRead::firstPresent(*record, {nameKey, typeNameKey}).value_or(QString());
  if (name.isEmpty()) name = old ? old->name : deviceId;
  state.name = name;
  state.isAlive = DashboardRecords::recordAlive(*record);
  state.reading = DashboardRecords::lastReadingFromRecord(*record);
  state.lastUpdateUtc = DashboardRecords::parseTimestamp(*record);
  m_covers.insert(deviceId, state);
  Q_EMIT deviceChanged(deviceId);
  co_return true;
}

QCoro::Task<> DashboardScreenState::setCompanyView(bool value) {
  if (m_savingCompanyView || value == m_showCompanyView) co_return;
  QPointer<DashboardScreenState> self(this);
  const bool old = m_showCompanyView;
  m_showCompanyView = value;
  m_savingCompanyView = true;
  rebuild();
  bool saved = false;
  try {
    saved = co_await SettingsStore::current().set(m_userId, UserSetting::showCompanyOnDashboard, value);
  } catch (...) {
    // Not saved: the view is put back and the user told.
    saved = false;
  }
  if (!self) co_return;
  if (!saved && m_mounted) {
    m_showCompanyView = old;
    show(liveTexts().text(tx::dashboardCouldNotSavePref));
  }
  m_savingCompanyView = false;
  if (m_mounted) rebuild();
}

void DashboardScreenState::retry() {
  m_error.reset();
  rebuild();
  startLoad();
}
