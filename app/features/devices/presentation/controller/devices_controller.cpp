/*
 * Keeps the signed-in account's list of device strips and brings cloud reports and socket
 * switching together on it. load() shows the cached copy first, replaces it with the backend's
 * answer, writes that back to the cache and then connects the realtime links. Alive reports change
 * a strip directly, while socket reports and taps go through SocketToggleFlow, which reaches the
 * list and the cloud through the ports set in the constructor. Strips are found by device id and
 * announced by row, and a row number holds only until the list is next replaced. Coroutines check
 * that the controller still exists before using it after an await.
 */
#include "features/devices/presentation/controller/devices_controller.h"

#include "core/app_root/account_session.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/runtime/guarded_zone.h"
#include "core/services/devices/device_hub_switch.h"
#include "core/services/lan/connectivity_controller.h"
#include "core/services/lan/device_control.h"
#include "core/services/lan/offline_queue.h"
#include "core/services/mqtt/mqtt_service_io.h"
#include "core/services/realtime/signalr_service.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/auth/secure_wipe.h"
#include "core/shared/services/message_service.h"
#include "core/shared/utils/device_reach_rule.h"
#include "core/shared/utils/ordered_json.h"
#include "features/devices/data/device_settings_api.h"
#include "l10n/keys/devices.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QVariantMap>

#include <exception>
#include <stdexcept>
#include <utility>

namespace {

const QString loadSite = QStringLiteral("devices.load");

QList<ExtensionModel> stripsFrom(const QJsonArray& items) {
  QList<ExtensionModel> out;
  for (const QJsonValue& item : items) {
    if (!item.isObject()) continue;
    ExtensionModel strip = ExtensionModel::fromMap(item.toObject());
    // A strip without a device id is left out, since lookups, toggles and reports all go by that
    // id.
    if (!strip.deviceId.isEmpty()) out.append(std::move(strip));
  }
  return out;
}

// The hub client outlives the screen until its connection has closed.
QCoro::Task<> disposeAndDelete(SignalRService* hub) {
  // The hub could be destroyed while dispose() is awaited, so it is deleted only if it still
  // exists, and then from the event loop rather than in the middle of its own calls.
  QPointer<SignalRService> alive(hub);
  co_await hub->dispose();
  if (alive) alive->deleteLater();
}

}  // namespace

DevicesController::DevicesController(QObject* parent)
    : QObject(parent),
      m_hub(std::make_unique<SignalRService>()) {
  // The account's session ended: nothing of it stays on screen.
  connect(&AccountSession::events(), &AccountSessionEvents::began, this, [this] { forgetAccount(); });
  // The ports are the flow's way to the controller: whether a cloud link is up, how to send, and
  // how to write a status into the list.
  SocketToggleFlow::Ports ports;
  ports.cloudConnected = [this] { return cloudConnected(); };
  ports.cloudSender = [this](const QString& deviceId, const QString& socketId, bool status) {
    return cloudSender(deviceId, socketId, status);
  };
  ports.apply = [this](const QString& deviceId, const QString& socketId, bool status) {
    return applySocket(deviceId, socketId, status);
  };
  ports.texts = [] {
    // The language is looked up on each call, so the texts follow a change of language.
    const AppLocalizations& l10n = AppLocalizationScope::instance().current();
    return SocketToggleTexts{l10n.text(tx::devicesLocalModeLocked), l10n.text(tx::devicesSavedWillSync), l10n.text(tx::devicesNoConfirmation),
                             l10n.text(tx::devicesToggleFailed), l10n.text(tx::devicesCommandNotKept)};
  };
  m_toggles = new SocketToggleFlow(std::move(ports), this);
  connect(m_toggles, &SocketToggleFlow::changed, this, &DevicesController::notifyStrip);
  // Another account became the active one: its strips, not ours.
  connect(&AccountStore::activeChanged(), &ChangeNotifier::changed, this,
          [this] { fireAndForget(load(), loadSite); });
}

DevicesController::~DevicesController() {
  // Cleared while the members its ports use still exist: as a child object the flow is destroyed
  // in the QObject destructor, after them.
  m_toggles->clear();
  // Ownership passes to the coroutine; left in the unique_ptr, the hub would be deleted before its
  // connection had closed.
  if (m_hub) fireAndForget(disposeAndDelete(m_hub.release()), QStringLiteral("devices.dispose"));
}

void DevicesController::start() { fireAndForget(load(), loadSite); }

// One entry for each user id, so one account's copy is not shown to another: the id "42" gives
// "devices:42".
QString DevicesController::cacheKey(const QString& userId) { return QStringLiteral("devices:") + userId; }

QCoro::Task<> DevicesController::load() {
  QPointer<DevicesController> self(this);
  // Created before the first await and tested with self after each one in this function. Once
  // either test fails, the load ends without touching the members.
  const SessionGuard account;
  m_loading = true;
  emit changed();

  std::optional<QString> failure;
  QString stack;
  try {
    const AuthSession session = co_await AuthStorage::read();
    if (!self || !account) co_return;
    m_userId = session.userId.value_or(QString());
    const QString userId = m_userId;
    // Awaited before the request, so strips from the last visit can be on screen while the backend
    // is still answering.
    co_await primeFromCache(userId);
    if (!self || !account) co_return;
    const QList<QJsonObject> records =
        co_await SecureCall::within(DeviceSettingsApi::strips(userId), loadLimit, QStringLiteral("devices"));
    if (!self || !account) co_return;
    applyRecords(records);
    // Writes m_extensions, so it has to come after applyRecords(). A failed load jumps past both
    // and leaves the cached copy as it was.
    persistCache(userId);
  } catch (...) {
    failure = GuardedZone::describe(std::current_exception());
  }
  if (!self || !account) co_return;
  // A failure is shown only when there is nothing to look at; with cached or earlier strips on
  // screen it passes without a message.
  if (failure && m_extensions.isEmpty())
    MessageService::showError(AppLocalizationScope::instance().current().text(tx::devicesLoadFailed), std::nullopt, failure,
                              stack);
  m_loading = false;
  emit changed();
  // Also reached after a failed load, so strips from the cache still get live reports.
  connectRealtime();
}

void DevicesController::applyRecords(const QList<QJsonObject>& records) {
  QList<ExtensionModel> strips;
  strips.reserve(records.size());
  for (const QJsonObject& record : records) {
    ExtensionModel strip = ExtensionModel::fromMap(record);
    if (!strip.deviceId.isEmpty()) strips.append(std::move(strip));
  }
  // The whole list is swapped, so an empty answer empties the page. listReplaced() comes first
  // because row numbers from before no longer hold.
  m_extensions = std::move(strips);
  emit listReplaced();
  emit changed();
}

QCoro::Task<> DevicesController::primeFromCache(QString userId) {
  if (userId.isEmpty()) co_return;
  QPointer<DevicesController> self(this);
  std::optional<QJsonObject> record;
  try {
    record = co_await AppDataCache::instance().readJson(cacheKey(userId));
  } catch (...) {
    // An unreadable cache only means waiting for the backend's answer.
    co_return;
  }
  // Looked at after the read, so a list that is already there is not overwritten by the older
  // copy.
  if (!self || !record || !m_extensions.isEmpty()) co_return;
  const QList<ExtensionModel> cached = stripsFrom(record->value(QStringLiteral("extensions")).toArray());
  if (cached.isEmpty()) co_return;
  m_extensions = cached;
  emit listReplaced();
  emit changed();
}

void DevicesController::persistCache(const QString& userId) {
  if (userId.isEmpty()) return;
  QJsonArray items;
  // toMap() gives another JSON type, so each strip is written out as text and parsed into a Qt
  // object.
  for (const ExtensionModel& strip : m_extensions)
    items.append(QJsonDocument::fromJson(QByteArray::fromStdString(strip.toMap().dump())).object());
  const QJsonObject record{{QStringLiteral("extensions"), items}};
  // The lambda captures nothing and takes key and value by value, so the write does not depend on
  // the controller still existing.
  auto write = [](QString key, QJsonObject value) -> QCoro::Task<> {
    try {
      (void)co_await AppDataCache::instance().writeJson(std::move(key), std::move(value));
    } catch (...) {
      // The copy is only a head start for the next visit; the next load writes it again.
    }
  };
  fireAndForget(write(cacheKey(userId), record), QStringLiteral("devices.cache"));
}

void DevicesController::connectRealtime() {
  // The device hub is a second cloud link only while the switch allows it.
  if (deviceHubEnabled && m_hub) {
    SignalRService::Callbacks callbacks;
    callbacks.onAlive = [this](const QString& deviceId, bool alive) { onAlive(deviceId, alive); };
    callbacks.onSocket = [this](const QString& deviceId, const QString& socketId, bool status) {
      // A report over the hub also outdates an older queued command.
      DeviceControl::instance().noteReportedState(deviceId, socketId);
      onSocket(deviceId, socketId, status);
    };
    callbacks.onConnectionState = [this](bool connected) {
      onRealtime(connected);
      ConnectivityController::instance().setSignalrConnected(connected);
      // Each new hub connection sends what was queued while there was none.
      if (connected) fireAndForget(replayOverHub(), QStringLiteral("devices.replay"));
    };
    fireAndForget(m_hub->connect(std::move(callbacks)), QStringLiteral("devices.hub"));
  }
  // Made before the MQTT link comes up: it replays the offline queue on
  // every MQTT connection.
  (void)DeviceControl::instance();
  // The MQTT link may be up already, so its present state is read once here instead of waiting for
  // the next change.
  onRealtime(MqttService::instance().isConnected());
  QPointer<DevicesController> self(this);
  fireAndForget(MqttService::instance().connect(
                    this, [self](const QString& deviceId, bool alive) { if (self) self->onAlive(deviceId, alive); },
                    [self](bool connected) {
                      if (self) self->onRealtime(connected);
                      // Outside the check on purpose of scope: the shared connectivity state is
                      // kept current even after this controller is gone.
                      ConnectivityController::instance().setMqttConnected(connected);
                    },
                    [self](const QString& deviceId, const QString& socketId, bool status) {
                      if (self) self->onSocket(deviceId, socketId, status);
                    },
                    QString::fromLatin1(mqttTag)),
                QStringLiteral("devices.mqtt"));
}

void DevicesController::onRealtime(bool connected) {
  // With MQTT up, a false from the hub leaves the state at true, so losing the hub alone does not
  // show the devices as offline.
  const bool up = connected || MqttService::liveConnected();
  // Repeated reports of the same state stop here and cause no repaint.
  if (up == m_realtimeConnected) return;
  m_realtimeConnected = up;
  emit changed();
}

void DevicesController::onAlive(const QString& deviceId, bool alive) {
  const int row = rowOf(deviceId);
  if (row < 0) return;
  m_extensions[row].isAlive = alive;
  emit stripChanged(row);
}

void DevicesController::onSocket(const QString& deviceId, const QString& socketId, bool status) {
  // The list is not changed here; the flow gets the report first and writes the status through its
  // apply port, applySocket().
  m_toggles->confirm(deviceId, socketId, status);
}

SocketReport DevicesController::applySocket(const QString& deviceId, const QString& socketId, bool status) {
  const int row = rowOf(deviceId);
  // The two unknown results are kept apart so the flow can tell a strip that is not in the list
  // from a strip without that socket.
  if (row < 0) return SocketReport::unknownDevice;
  for (SocketModel& socket : m_extensions[row].sockets) {
    if (socket.socketId != socketId) continue;
    socket.status = status;
    return SocketReport::applied;  // the flow's changed() repaints the strip
  }
  return SocketReport::unknownSocket;
}

bool DevicesController::cloudConnected() const {
  // Either link will do when the hub has a connection object; otherwise MQTT alone decides.
  if (deviceHubEnabled && m_hub && m_hub->hubConnection())
    return m_hub->connected() || MqttService::liveConnected();
  return MqttService::liveConnected();
}

DeviceControl::CloudSender DevicesController::cloudSender(const QString& deviceId, const QString& socketId,
                                                          bool status) {
  // Stays empty unless the hub is connected now. This is settled when the sender is built, not
  // when it runs.
  std::function<QCoro::Task<>()> hub;
  if (deviceHubEnabled && m_hub && m_hub->connected()) {
    QPointer<SignalRService> client(m_hub.get());
    hub = [client, deviceId, socketId, status]() -> QCoro::Task<> {
      // The sender may run after the hub is gone. Throwing makes that a failed send; returning
      // quietly would look like a delivered command.
      if (!client) throw std::runtime_error("the device hub is gone");
      return client->changeSocketStatus(deviceId, socketId, status);
    };
  }
  return DeviceControl::mqttThenHub(
      [deviceId, socketId, status] { return MqttService::instance().changeSocketStatus(deviceId, socketId, status); },
      std::move(hub));
}

QCoro::Task<> DevicesController::replayOverHub() {
  QPointer<DevicesController> self(this);
  OfflineQueue::Sender send = [self](QueuedToggle item) -> QCoro::Task<bool> {
    // The outer lambda is no coroutine and passes self and item on as parameters. They are kept in
    // the inner coroutine's frame, so it does not rely on the captures of a function object that
    // may be gone by then.
    return [](QPointer<DevicesController> self, QueuedToggle item) -> QCoro::Task<bool> {
      if (!self) co_return false;
      try {
        // The sender is a temporary, but it lives to the end of the full expression and so through
        // the await.
        co_await self->cloudSender(item.deviceId, item.socketId, item.status)();
      } catch (...) {
        // Not sent: the command stays queued for the next connection.
        co_return false;
      }
      co_return true;
    }(self, std::move(item));
  };
  (void)co_await DeviceControl::instance().syncQueue(std::move(send));
}

void DevicesController::toggle(const QString& deviceId, const QString& socketId) {
  const int row = rowOf(deviceId);
  if (row < 0) return;
  const ExtensionModel& strip = m_extensions.at(row);
  for (const SocketModel& socket : strip.sockets) {
    if (socket.socketId != socketId) continue;
    // The values are copied because a load can replace the list while the toggle is under way. The
    // status is the one held now, before the switch.
    SocketToggleTarget target;
    target.deviceId = strip.deviceId;
    target.socketId = socket.socketId;
    target.status = socket.status;
    target.deviceAlive = strip.isAlive;
    target.hubLocalIp = strip.hubLocalIp;
    target.localIp = strip.localIP;
    m_toggles->start(std::move(target));
    return;
  }
}

DeviceReach DevicesController::reachOf(int row) const {
  // The row must exist, as at() does no more than assert; onCount() has the same condition.
  return deviceReachOf(m_extensions.at(row), m_realtimeConnected);
}

void DevicesController::toggleCollapsed(const QString& deviceId) {
  // remove() tells whether the id was in the set, so one call both expands a collapsed strip and
  // detects an expanded one.
  if (!m_collapsed.remove(deviceId)) m_collapsed.insert(deviceId);
  notifyStrip(deviceId);
}

bool DevicesController::isPending(const QString& deviceId, const QString& socketId) const {
  return m_toggles->isPending(deviceId, socketId);
}

int DevicesController::onCount(int row) const {
  const ExtensionModel& strip = m_extensions.at(row);
  int on = 0;
  // The flow has the say on each socket, with the stored status as one input, so toggles under way
  // can be reflected in the count.
  for (const SocketModel& socket : strip.sockets)
    on += m_toggles->countsAsOn(strip.deviceId, socket.socketId, socket.status) ? 1 : 0;
  return on;
}

// A linear search that returns the first match, or -1 for an id that is not in the list.
int DevicesController::rowOf(const QString& deviceId) const {
  for (int i = 0; i < m_extensions.size(); ++i)
    if (m_extensions.at(i).deviceId == deviceId) return i;
  return -1;
}

QVariantMap DevicesController::scheduleArguments(const QString& deviceId, const QString& socketId) const {
  const int row = rowOf(deviceId);
  if (row < 0) return {};
  const ExtensionModel& strip = m_extensions.at(row);
  for (const SocketModel& socket : strip.sockets) {
    if (socket.socketId != socketId) continue;
    // A missing icon and an empty one both become "icon_default". An unknown device or socket
    // gives an empty map.
    const QString icon = socket.icon.value_or(QString());
    return {{QStringLiteral("deviceId"), strip.deviceId},
            {QStringLiteral("socketId"), socket.socketId},
            {QStringLiteral("deviceName"), strip.deviceName},
            {QStringLiteral("socketName"), socket.name},
            {QStringLiteral("socketIcon"), icon.isEmpty() ? QStringLiteral("icon_default") : icon}};
  }
  return {};
}

void DevicesController::forgetAccount() {
  // The toggles are dropped before the strips they refer to. The copy in the cache is not touched
  // here.
  m_toggles->clear();
  m_extensions.clear();
  m_userId.clear();
  emit listReplaced();
  emit changed();
}

void DevicesController::notifyStrip(const QString& deviceId) {
  // The flow reports by device id and may name a strip that has left the list since; nothing is
  // emitted then.
  const int row = rowOf(deviceId);
  if (row >= 0) emit stripChanged(row);
}
