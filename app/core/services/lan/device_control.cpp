#include "core/services/lan/device_control.h"

#include "core/runtime/async.h"
#include "core/services/lan/connectivity_controller.h"
#include "core/services/lan/lan_auth.h"
#include "core/services/lan/lan_device_client.h"
#include "core/services/mqtt/mqtt_service_io.h"

#include <QPointer>

#include <exception>
#include <stdexcept>

const ToggleOutcome ToggleOutcome::viaCloud{ToggleRoute::cloud};
const ToggleOutcome ToggleOutcome::viaLan{ToggleRoute::lan};
const ToggleOutcome ToggleOutcome::wasQueued{ToggleRoute::queued};

namespace {

bool controlUsable(const std::optional<QString>& host) {
  return host && !host->isEmpty() && LanDeviceClient::isPrivateHost(*host);
}

QCoro::Task<> controlViaMqttThenHub(std::function<QCoro::Task<bool>()> publish, std::function<QCoro::Task<>()> hub) {
  bool published = false;
  try {
    if (publish) published = co_await publish();
  } catch (...) {
    // MQTT did not take the command: the device hub below carries it.
    published = false;
  }
  if (published) co_return;
  if (!hub) throw std::runtime_error("the command could not be published and no device hub is connected");
  co_await hub();
}

// A queued command goes out on its own account's broker link or stays queued.
QCoro::Task<bool> publishQueued(QPointer<AccountSession> session, QueuedToggle item) {
  if (!session || session->isEnding()) co_return false;
  const bool sent =
      co_await session->get<MqttService>().changeSocketStatus(item.deviceId, item.socketId, item.status);
  co_return sent;
}

}  // namespace

DeviceControl::DeviceControl(AccountSession::Key key) : m_session(&key.session()) {
  // The session's broker link, which goes with this service's session.
  MqttService& mqtt = key.session().get<MqttService>();
  MqttDeviceHandlers h;
  h.onConnectionState = [this](bool connected) { onMqttConnection(connected); };
  h.onSocket = [this, &mqtt](const QString& deviceId, const QString& socketId, bool) {
    // A retained copy is an old state the broker kept, not news.
    if (!mqtt.isDeliveringRetained()) noteReportedState(deviceId, socketId);
  };
  mqtt.observe(this, std::move(h), QStringLiteral("device_control"));
}

void DeviceControl::onMqttConnection(bool connected) {
  if (connected) fireAndForget(replayOverMqtt(), QStringLiteral("device_control.replay"));
}

QCoro::Task<> DeviceControl::replayOverMqtt() {
  QPointer<DeviceControl> self(this);
  OfflineQueue::Sender send = [session = QPointer<AccountSession>(m_session)](QueuedToggle item) {
    return publishQueued(session, std::move(item));
  };
  const int sent = co_await syncQueue(std::move(send));
  if (self && sent > 0) emit queueReplayed(sent);
}

void DeviceControl::discardQueued(const QString& deviceId, const QString& socketId) {
  fireAndForget(m_session->get<OfflineQueue>().discard(deviceId, socketId), QStringLiteral("device_control.discard"));
}

void DeviceControl::noteReportedState(const QString& deviceId, const QString& socketId) {
  m_latest.insert(QueuedToggle{deviceId, socketId, false, 0}.key(), ++m_events);
}

bool DeviceControl::overtaken(const QueuedToggle& item) const {
  const auto latest = m_latest.constFind(item.key());
  if (latest == m_latest.constEnd()) return false;
  // Anything heard in this run is newer than an item of an earlier run.
  return *latest > m_queued.value(item.key(), 0);
}

DeviceControl& DeviceControl::instance() { return AccountSession::current().get<DeviceControl>(); }

std::optional<QString> DeviceControl::lanAddress(const std::optional<QString>& hubLanIp,
                                                 const std::optional<QString>& deviceLanIp) {
  if (controlUsable(deviceLanIp)) return deviceLanIp;
  if (controlUsable(hubLanIp)) return hubLanIp;
  return std::nullopt;
}

DeviceControl::CloudSender DeviceControl::mqttThenHub(std::function<QCoro::Task<bool>()> publish,
                                                      std::function<QCoro::Task<>()> hub) {
  return [publish = std::move(publish), hub = std::move(hub)] { return controlViaMqttThenHub(publish, hub); };
}

QCoro::Task<ToggleOutcome> DeviceControl::toggleSocket(bool cloudConnected, CloudSender cloud, bool status,
                                                       bool deviceAlive, QString deviceId,
                                                       std::optional<QString> hubLanIp,
                                                       std::optional<QString> deviceLanIp, QString socketId) {
  const bool cloudReady = cloudConnected && ConnectivityController::instance().mode() == ConnMode::online;
  const std::optional<QString> lanHost = lanAddress(hubLanIp, deviceLanIp);
  const QString key = QueuedToggle{deviceId, socketId, status, 0}.key();
  // From now on an older queued command for this socket must not replay,
  // not even from a replay that is running meanwhile.
  const quint64 issued = ++m_events;
  m_latest.insert(key, issued);
  QPointer<DeviceControl> self(this);

  std::optional<ToggleOutcome> direct;
  if (cloudReady && deviceAlive) {
    try {
      co_await cloud();
    } catch (...) {
      // The failure reaches the caller; the older queued command stays overtaken.
      if (self) discardQueued(deviceId, socketId);
      throw;
    }
    direct = ToggleOutcome::viaCloud;
  }
  if (!direct && lanHost) {
    const bool accepted = co_await LanDeviceClient::instance().toggleSocket(deviceId, *lanHost, socketId, status);
    if (accepted) direct = ToggleOutcome::viaLan;
  }
  if (!direct && cloudReady) {
    bool sent = false;
    try {
      co_await cloud();
      sent = true;
    } catch (...) {
      // The cloud did not take the command: it is queued for the next connection.
      sent = false;
    }
    if (sent) direct = ToggleOutcome::viaCloud;
  }
  if (direct) {
    // The command went through: an older one queued for the socket is void.
    if (self) discardQueued(deviceId, socketId);
    co_return *direct;
  }
  // Another account's queue must not get it.
  if (!self) throw std::runtime_error("the account's session ended during the command");
  co_await m_session->get<OfflineQueue>().enqueueToggle(deviceId, socketId, status, LanAuth::nowSeconds());
  // A report heard while the command was stored is newer than the command.
  if (self && m_latest.value(key) == issued) m_queued.insert(key, issued);
  co_return ToggleOutcome::wasQueued;
}

QCoro::Task<int> DeviceControl::syncQueue(OfflineQueue::Sender send) {
  QPointer<DeviceControl> self(this);
  OfflineQueue::Superseded overtakenNow = [self](const QueuedToggle& item) { return self && self->overtaken(item); };
  return m_session->get<OfflineQueue>().flush(std::move(send), std::move(overtakenNow));
}
