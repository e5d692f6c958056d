/*
 * Asks NetworkManager over D-Bus for the SSID of the active Wi-Fi access point, within a time
 * limit. wifiName starts a deadline timer and a detached query that share one Completer, and
 * returns whichever result arrives first. The query lists the devices, reads each one's active
 * access point in turn, then that point's SSID, and stops at the first usable name. Unexpected
 * replies become empty values on the way, so a device without an answer is skipped instead of
 * ending the search.
 */
#include "platform/network_info.h"

#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QCoreApplication>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QVariant>

#include <qcoro/qcorodbuspendingcall.h>

#include <exception>
#include <utility>

namespace {

const QString nmService = QStringLiteral("org.freedesktop.NetworkManager");
// The limit of one D-Bus call, not of the whole query. With wifiName's default limit of 500 ms,
// the caller has its answer long before a silent call ends at 2000 ms; the detached query runs on
// until then.
constexpr int nmCallTimeoutMs = 2000;

// Error replies and timeouts come back as ordinary messages, not exceptions, so callers check the
// message type before reading arguments.
QCoro::Task<QDBusMessage> nmCall(QDBusConnection bus, QDBusMessage call) {
  const QDBusPendingCall pending = bus.asyncCall(call, nmCallTimeoutMs);
  co_return co_await pending;
}

// The value of one property, unwrapped from its variant; invalid when the
// object, the interface or the property is not there.
QCoro::Task<QVariant> nmProperty(QDBusConnection bus, QString path, QString interface, QString name) {
  QDBusMessage call = QDBusMessage::createMethodCall(nmService, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("Get"));
  call << interface << name;
  const QDBusMessage reply = co_await nmCall(bus, call);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) co_return QVariant();
  const QVariant outer = reply.arguments().constFirst();
  // Properties.Get wraps its result in a D-Bus variant; the caller gets the inner value, whose
  // type the as... helpers check next.
  if (outer.metaType() != QMetaType::fromType<QDBusVariant>()) co_return QVariant();
  co_return outer.value<QDBusVariant>().variant();
}

std::optional<QDBusObjectPath> asObjectPath(const QVariant& v) {
  if (v.metaType() == QMetaType::fromType<QDBusObjectPath>()) return v.value<QDBusObjectPath>();
  return std::nullopt;
}

// Qt may deliver an array either already converted or as a raw QDBusArgument still to be read. The
// signature is compared before reading, since the extraction expects exactly an array of object
// paths. Anything else gives an empty list, which askNetworkManager treats as no devices.
QList<QDBusObjectPath> asObjectPaths(const QVariant& v) {
  if (v.metaType() == QMetaType::fromType<QList<QDBusObjectPath>>()) return v.value<QList<QDBusObjectPath>>();
  QList<QDBusObjectPath> out;
  if (v.metaType() != QMetaType::fromType<QDBusArgument>()) return out;
  const QDBusArgument arg = v.value<QDBusArgument>();
  if (arg.currentSignature() != QLatin1String("ao")) return out;
  arg >> out;
  return out;
}

// The same two forms as asObjectPaths, for a byte array. No value means the wrong type, while an
// empty array is a real value; the caller skips both.
std::optional<QByteArray> asBytes(const QVariant& v) {
  if (v.metaType() == QMetaType::fromType<QByteArray>()) return v.toByteArray();
  if (v.metaType() != QMetaType::fromType<QDBusArgument>()) return std::nullopt;
  const QDBusArgument arg = v.value<QDBusArgument>();
  if (arg.currentSignature() != QLatin1String("ay")) return std::nullopt;
  QByteArray bytes;
  arg >> bytes;
  return bytes;
}

// Devices are asked one after another, in the order NetworkManager lists them. With a wired device
// first and a connected Wi-Fi device second, the first read gives an invalid variant and is
// skipped, and the second leads to the name.
QCoro::Task<std::optional<QString>> askNetworkManager(QDBusConnection bus) {
  QDBusMessage call = QDBusMessage::createMethodCall(nmService, QStringLiteral("/org/freedesktop/NetworkManager"),
                                                     nmService, QStringLiteral("GetDevices"));
  const QDBusMessage devices = co_await nmCall(bus, call);
  if (devices.type() != QDBusMessage::ReplyMessage || devices.arguments().size() != 1) co_return std::nullopt;
  const QList<QDBusObjectPath> paths = asObjectPaths(devices.arguments().constFirst());
  for (const QDBusObjectPath& device : paths) {
    // Only Wi-Fi devices have the wireless interface; a wired one answers with an error.
    const QVariant active = co_await nmProperty(bus, device.path(),
                                                QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless"),
                                                QStringLiteral("ActiveAccessPoint"));
    const std::optional<QDBusObjectPath> point = asObjectPath(active);
    // D-Bus has no null object path; "/" stands for "no access point", as on a Wi-Fi device that
    // is not connected.
    if (!point || point->path().isEmpty() || point->path() == QLatin1String("/")) continue;
    const QVariant ssid = co_await nmProperty(bus, point->path(),
                                              QStringLiteral("org.freedesktop.NetworkManager.AccessPoint"),
                                              QStringLiteral("Ssid"));
    const std::optional<QByteArray> bytes = asBytes(ssid);
    if (!bytes || bytes->isEmpty()) continue;
    // An SSID is raw bytes with no promised encoding; sequences that are not valid UTF-8 turn into
    // replacement characters.
    co_return QString::fromUtf8(*bytes);
  }
  co_return std::nullopt;
}

// Runs detached from wifiName and may outlast it, so it holds the bus and the completer by value
// and touches no member. A failure completes the answer too, which spares the caller the rest of
// the time limit.
QCoro::Task<> answerInto(QDBusConnection bus, Completer<std::optional<QString>> answer) {
  std::optional<QString> name;
  try {
    name = co_await askNetworkManager(bus);
  } catch (const std::exception&) {
    // Without NetworkManager on the bus the network has no name to show; callers read "unknown".
    name = std::nullopt;
  }
  answer.complete(name);
}

}  // namespace

NetworkInfo& NetworkInfo::instance() {
  auto& info = AppRoot::current().slot<NetworkInfo>();
  if (!info) info = std::make_unique<NetworkManagerInfo>();
  return *info;
}

NetworkManagerInfo::NetworkManagerInfo(QDBusConnection bus, Millis limit) : m_bus(std::move(bus)), m_limit(limit) {}

// `m_bus` stays empty here; the first wifiName call fills it and later calls reuse that
// connection.
NetworkManagerInfo::NetworkManagerInfo() : m_limit(Millis(500)) {}

QCoro::Task<std::optional<QString>> NetworkManagerInfo::wifiName() {
  Completer<std::optional<QString>> answer;
  if (!m_bus) m_bus = QDBusConnection::systemBus();
  if (!m_bus->isConnected()) co_return std::nullopt;
  // The timer's context lives as long as this wait; a late answer finds the
  // completer already done and is dropped.
  QObject context;
  // Completed from the event loop, not from inside the clock's own callback,
  // which this wait's end takes down.
  const ClockTimer deadline = Clock::instance().startTimer(m_limit, false, &context, [answer] {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [answer]() mutable { answer.complete(std::nullopt); }, Qt::QueuedConnection);
  });
  // Started after the deadline, so the time limit covers the whole query, including the first
  // call. An SSID found after 40 ms is returned then; with a 500 ms limit, a query needing 700 ms
  // gives no name at 500 ms.
  fireAndForget(answerInto(*m_bus, answer), QStringLiteral("NetworkInfo.wifiName"));
  const std::optional<QString> name = co_await answer.future();
  co_return name;
}
