#include "core/services/devices/socket_toggle_flow.h"

#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/runtime/guarded_zone.h"
#include "core/services/lan/connectivity_controller.h"
#include "core/services/lan/offline_queue.h"
#include "core/shared/services/message_service.h"

#include <QPointer>
#include <QVariantMap>

#include <exception>
#include <utility>

namespace {

const QString reportSite = QStringLiteral("device.toggleSocket");

}  // namespace

SocketToggleFlow::SocketToggleFlow(Ports ports, QObject* parent) : QObject(parent), m_ports(std::move(ports)) {}

SocketToggleFlow::~SocketToggleFlow() { clear(); }

QString SocketToggleFlow::keyOf(const QString& deviceId, const QString& socketId) {
  return deviceId + u'-' + socketId;
}

QCoro::Task<bool> SocketToggleFlow::standardGate() {
  if (ConnectivityController::instance().mode() != ConnMode::localOnly) co_return true;
  const bool passed = co_await LocalModeGate::instance().ensure();
  co_return passed;
}

void SocketToggleFlow::start(SocketToggleTarget target) {
  fireAndForget(toggle(std::move(target)), reportSite);
}

QCoro::Task<> SocketToggleFlow::toggle(SocketToggleTarget target) {
  QPointer<SocketToggleFlow> self(this);
  const std::uint64_t generation = m_generation;
  const auto stillHere = [&] { return self && self->m_generation == generation; };

  bool passed = false;
  try {
    if (m_ports.gate) {
      passed = co_await m_ports.gate();
    } else {
      passed = co_await standardGate();
    }
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("socket_toggle.gate"));
    passed = false;
  }
  if (!stillHere()) co_return;
  if (!passed) {
    show(texts().localModeLocked);
    co_return;
  }

  const QString key = keyOf(target.deviceId, target.socketId);
  const bool wanted = !target.status;
  const std::uint64_t serial = ++m_nextSerial;
  {
    Pending next;
    next.serial = serial;
    next.timer = Clock::instance().startTimer(confirmTimeout, false, this,
                                              [this, key, serial, deviceId = target.deviceId] {
                                                expire(key, serial, deviceId);
                                              });
    m_pending[key] = std::move(next);  // an earlier timer of the key is cancelled here
  }
  emit changed(target.deviceId);

  const bool cloudConnected = m_ports.cloudConnected && m_ports.cloudConnected();
  DeviceControl::CloudSender sender;
  if (m_ports.cloudSender) sender = m_ports.cloudSender(target.deviceId, target.socketId, wanted);

  std::optional<ToggleOutcome> outcome;
  QString error;
  bool notKept = false;
  try {
    outcome = co_await DeviceControl::instance().toggleSocket(cloudConnected, std::move(sender), wanted,
                                                              target.deviceAlive, target.deviceId,
                                                              target.hubLocalIp, target.localIp, target.socketId);
  } catch (const OfflineQueueStoreError&) {
    error = GuardedZone::describe(std::current_exception());
    notKept = true;
  } catch (...) {
    error = GuardedZone::describe(std::current_exception());
  }
  if (!outcome) {
    AppErrorReport report;
    report.extra = QVariantMap{{QStringLiteral("deviceId"), target.deviceId},
                               {QStringLiteral("socketId"), target.socketId}};
    AppErrors::report(error, reportSite, report);
    if (!stillHere()) co_return;
    settle(key, serial);
    const SocketToggleTexts shown = texts();
    // Nothing took the command and nothing keeps it: the socket stays as it was.
    show(notKept && !shown.notKept.isEmpty() ? shown.notKept : shown.toggleFailed, false);  // reported just above
    emit changed(target.deviceId);
    co_return;
  }
  if (!stillHere()) co_return;

  if (outcome->route == ToggleRoute::cloud) co_return;  // the device's report settles it
  settle(key, serial);
  if (m_ports.apply) (void)m_ports.apply(target.deviceId, target.socketId, wanted);
  if (outcome->route == ToggleRoute::queued) show(texts().savedWillSync);
  emit changed(target.deviceId);
}

void SocketToggleFlow::confirm(const QString& deviceId, const QString& socketId, bool status) {
  const SocketReport found =
      m_ports.apply ? m_ports.apply(deviceId, socketId, status) : SocketReport::unknownDevice;
  if (found == SocketReport::unknownDevice) return;
  const auto it = m_pending.find(keyOf(deviceId, socketId));
  if (it != m_pending.end()) {
    ClockTimer done = std::move(it->second.timer);
    m_pending.erase(it);
  }
  emit changed(deviceId);
}

bool SocketToggleFlow::isPending(const QString& deviceId, const QString& socketId) const {
  return m_pending.count(keyOf(deviceId, socketId)) > 0;
}

bool SocketToggleFlow::countsAsOn(const QString& deviceId, const QString& socketId, bool status) const {
  return isPending(deviceId, socketId) ? !status : status;
}

void SocketToggleFlow::clear() {
  ++m_generation;
  std::map<QString, Pending> gone;
  gone.swap(m_pending);
}

void SocketToggleFlow::expire(const QString& key, std::uint64_t serial, const QString& deviceId) {
  if (!settle(key, serial)) return;
  show(texts().noConfirmation);
  emit changed(deviceId);
}

bool SocketToggleFlow::settle(const QString& key, std::uint64_t serial) {
  const auto it = m_pending.find(key);
  if (it == m_pending.end() || it->second.serial != serial) return false;
  ClockTimer done = std::move(it->second.timer);
  m_pending.erase(it);
  return true;
}

SocketToggleTexts SocketToggleFlow::texts() const { return m_ports.texts ? m_ports.texts() : SocketToggleTexts{}; }

void SocketToggleFlow::show(const QString& text, bool report) {
  if (text.isEmpty()) return;
  MessageOptions options;
  if (!report) options.report = false;
  MessageService::show(text, options);
}
