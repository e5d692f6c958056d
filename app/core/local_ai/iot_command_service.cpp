#include "core/local_ai/iot_command_service.h"

#include "core/design_system/halvix_texts.h"
#include "core/observability/app_errors.h"
#include "core/runtime/clock.h"
#include "core/services/lan/device_control.h"
#include "core/services/mqtt/mqtt_service_io.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/auth_storage.h"

#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// What the user hears and reads, in their language.
const AppLocalizations& texts() { return HalvixTexts::current(); }

QString failedSentence() { return texts().iotCommandFailed(); }

QString savedSentence(const QString& name, bool on) { return on ? texts().iotSavedOn(name) : texts().iotSavedOff(name); }

QString turnedSentence(const QString& name, bool on) {
  return on ? texts().iotTurnedOn(name) : texts().iotTurnedOff(name);
}

// The cloud path: the MQTT command, which throws when the broker did not take it.
QCoro::Task<> publishSocket(QString deviceId, QString socketId, bool on) {
  const bool acknowledged = co_await MqttService::instance().changeSocketStatus(deviceId, socketId, on);
  if (!acknowledged) throw std::runtime_error("the socket command was not published");
}

// Lower-case a to z and digits; every other character parts words.
QStringList nameTokens(const QString& text) {
  static const QRegularExpression nonWord(QStringLiteral("[^a-z0-9\\s]"));
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  QString lowered = text.toLower();
  lowered.replace(nonWord, QStringLiteral(" "));
  return lowered.split(blanks, Qt::SkipEmptyParts);
}

QString canonical(const QString& token) {
  static const QHash<QString, QString> table = [] {
    QHash<QString, QString> map;
    const auto add = [&map](std::initializer_list<const char*> words, const char* to) {
      for (const char* word : words) map.insert(QString::fromLatin1(word), QString::fromLatin1(to));
    };
    add({"lamp", "lamps", "bulb", "bulbs", "lights", "lighting"}, "light");
    add({"socket", "sockets", "outlet", "outlets", "plugs"}, "plug");
    add({"television", "telly"}, "tv");
    add({"aircon", "aircondition", "airconditioner", "airconditioning", "conditioner"}, "ac");
    add({"heating", "heat", "heaters"}, "heater");
    add({"fridge"}, "refrigerator");
    add({"speakers"}, "speaker");
    add({"fans"}, "fan");
    return map;
  }();
  return table.value(token, token);
}

bool isStopWord(const QString& token) {
  static const QSet<QString> words = [] {
    QSet<QString> set;
    for (const char* word : {"turn", "switch", "power", "please", "the", "a", "an", "my", "your", "to",
                             "on", "off", "is", "are", "it", "that", "and", "all", "of", "status",
                             "state", "what", "whats", "can", "i", "do", "set", "make", "put", "get",
                             "show", "tell", "me", "for", "in", "at", "how", "hows"})
      set.insert(QString::fromLatin1(word));
    return set;
  }();
  return words.contains(token);
}

qsizetype editDistance(const QString& a, const QString& b) {
  if (a.isEmpty()) return b.size();
  if (b.isEmpty()) return a.size();
  std::vector<qsizetype> previous(static_cast<size_t>(b.size()) + 1);
  std::vector<qsizetype> current(previous.size());
  for (size_t j = 0; j < previous.size(); ++j) previous[j] = static_cast<qsizetype>(j);
  for (qsizetype i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (qsizetype j = 1; j <= b.size(); ++j) {
      const qsizetype cost = a.at(i - 1) == b.at(j - 1) ? 0 : 1;
      const auto at = static_cast<size_t>(j);
      current[at] = std::min({previous[at] + 1, current[at - 1] + 1, previous[at - 1] + cost});
    }
    std::swap(previous, current);
  }
  return previous.back();
}

double similarity(const QString& a, const QString& b) {
  if (a == b) return 1.0;
  const qsizetype longer = std::max(a.size(), b.size());
  return 1.0 - static_cast<double>(editDistance(a, b)) / static_cast<double>(longer);
}

// How much of `name` the spoken words cover, from 0 to 1; a word only counts
// when some spoken word is at least 70 % like it.
double coverage(const QString& name, const QStringList& spoken) {
  QStringList wanted;
  for (const QString& token : nameTokens(name))
    if (!isStopWord(token)) wanted.append(canonical(token));
  if (wanted.isEmpty()) return 0.0;
  double sum = 0.0;
  for (const QString& token : wanted) {
    double best = 0.0;
    for (const QString& word : spoken) best = std::max(best, similarity(token, canonical(word)));
    if (best >= 0.7) sum += best;
  }
  return sum / static_cast<double>(wanted.size());
}

constexpr double matchFloor = 0.55;

bool namesEverything(const QString& text) {
  if (text == u"all" || text == u"everything") return true;
  for (const char* phrase : {"everything", "all devices", "all my devices", "all the devices", "every device", "whole house"})
    if (text.contains(QLatin1String(phrase))) return true;
  return false;
}

}  // namespace

IotCommandService& IotCommandService::instance() { return AccountSession::current().get<IotCommandService>(); }

IotCommandService::IotCommandService(AccountSession::Key) {}


QCoro::Task<> IotCommandService::loadDevices(bool force) {
  const qint64 now = Clock::instance().monotonicMs();
  const bool fresh = m_loadedAtMs && now - *m_loadedAtMs <= devicesMaxAgeMs && !m_devices.isEmpty();
  if (!force && fresh) co_return;
  const QPointer<IotCommandService> self(this);
  const quint64 run = ++m_loadRun;
  try {
    const AuthSession session = co_await AuthStorage::read();
    const QString userId = session.userId.value_or(QString());
    if (!self || userId.isEmpty()) co_return;
    const QList<QJsonObject> records = co_await ApiClient::getExtensionsByUser(userId);
    if (!self || run != m_loadRun) co_return;  // gone with its account, or a newer load runs
    QList<ExtensionModel> devices;
    for (const QJsonObject& record : records) {
      ExtensionModel device = ExtensionModel::fromMap(record);
      if (!device.deviceId.isEmpty()) devices.append(std::move(device));
    }
    m_devices = std::move(devices);
    m_loadedAtMs = Clock::instance().monotonicMs();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("iot.loadDevices"));
  }
}

// Once per command, so a broker that cannot be reached costs one attempt.
QCoro::Task<> IotCommandService::ensureCloud() {
  // Made before the link: it replays the offline queue on every connection.
  (void)DeviceControl::instance();
  MqttService& mqtt = MqttService::instance();
  if (mqtt.isConnected() || mqtt.isConnecting()) co_return;
  // One attempt under our own tag; a failed one leaves the LAN and the queue.
  try {
    co_await mqtt.connect(this, MqttDeviceHandlers::AliveFn(), MqttDeviceHandlers::ConnectionStateFn(),
                          MqttDeviceHandlers::SocketFn(), QStringLiteral("iot_commands"));
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("iot.mqtt"));
  }
}

void IotCommandService::remember(const QString& deviceId, const QString& socketId, bool on) {
  for (ExtensionModel& device : m_devices) {
    if (device.deviceId != deviceId) continue;
    for (SocketModel& socket : device.sockets)
      if (socket.socketId == socketId) socket.status = on;
  }
}

QCoro::Task<IotCommandService::Outcome> IotCommandService::switchSocket(ExtensionModel device, SocketModel socket,
                                                                       bool on) {
  const QString deviceId = device.deviceId;
  const QString socketId = socket.socketId;
  const QPointer<IotCommandService> self(this);
  try {
    DeviceControl::CloudSender cloud = [deviceId, socketId, on] { return publishSocket(deviceId, socketId, on); };
    const ToggleOutcome outcome = co_await DeviceControl::instance().toggleSocket(
        MqttService::instance().isConnected(), std::move(cloud), on, device.isAlive, deviceId, device.hubLocalIp,
        device.localIP, socketId);
    if (self) remember(deviceId, socketId, on);
    co_return outcome.route == ToggleRoute::queued ? Outcome::queued : Outcome::sent;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("iot.toggleSocket"));
  }
  co_return Outcome::failed;
}

QCoro::Task<IotCommandResult> IotCommandService::executeOnSocket(ExtensionModel device, SocketModel socket, bool on) {
  const QString name = socket.name.isEmpty() ? device.deviceName : socket.name;
  co_await ensureCloud();
  const Outcome outcome = co_await switchSocket(device, socket, on);
  switch (outcome) {
    case Outcome::failed:
      co_return IotCommandResult{false, failedSentence()};
    case Outcome::queued:
      co_return IotCommandResult{true, savedSentence(name, on)};
    case Outcome::sent:
      break;
  }
  co_return IotCommandResult{true, turnedSentence(name, on)};
}

QCoro::Task<IotCommandResult> IotCommandService::executeOnExtension(ExtensionModel device, bool on) {
  if (device.sockets.isEmpty())
    co_return IotCommandResult{false, device.deviceName + QStringLiteral(" has no sockets to control.")};
  co_await ensureCloud();
  int failed = 0;
  int queued = 0;
  for (const SocketModel& socket : device.sockets) {
    const Outcome outcome = co_await switchSocket(device, socket, on);
    if (outcome == Outcome::failed) ++failed;
    if (outcome == Outcome::queued) ++queued;
  }
  const auto count = device.sockets.size();
  if (failed == count) co_return IotCommandResult{false, failedSentence()};
  if (queued == count) co_return IotCommandResult{true, savedSentence(device.deviceName, on)};
  co_return IotCommandResult{true, turnedSentence(device.deviceName, on)};
}

QCoro::Task<IotCommandResult> IotCommandService::executeOnAll(bool on) {
  // "Everything" means the account's devices: read them first when nothing
  // has read them yet (right after start nothing has).
  if (!m_loadedAtMs) {
    const QPointer<IotCommandService> self(this);
    co_await loadDevices(false);
    if (!self) co_return IotCommandResult{false, failedSentence()};
  }
  const QList<ExtensionModel> devices = m_devices;
  const bool anySocket = std::any_of(devices.begin(), devices.end(), [](const ExtensionModel& d) { return !d.sockets.isEmpty(); });
  if (!anySocket) co_return IotCommandResult{false, texts().iotNoSockets()};
  co_await ensureCloud();
  int total = 0;
  int failed = 0;
  int queued = 0;
  for (const ExtensionModel& device : devices) {
    for (const SocketModel& socket : device.sockets) {
      ++total;
      const Outcome outcome = co_await switchSocket(device, socket, on);
      if (outcome == Outcome::failed) ++failed;
      if (outcome == Outcome::queued) ++queued;
    }
  }
  if (total == 0) co_return IotCommandResult{false, texts().iotNoSockets()};
  if (failed == total) co_return IotCommandResult{false, failedSentence()};
  if (queued == total) {
    const QString saved = on ? texts().iotSavedAllOn() : texts().iotSavedAllOff();
    co_return IotCommandResult{true, saved};
  }
  const QString turned = on ? texts().iotTurnedAllOn() : texts().iotTurnedAllOff();
  co_return IotCommandResult{true, turned};
}

QCoro::Task<IotCommandResult> IotCommandService::controlByName(QString name, bool on) {
  const QPointer<IotCommandService> self(this);
  co_await loadDevices(false);
  if (!self || m_devices.isEmpty())
    co_return IotCommandResult{false, texts().iotNoDevices()};
  const QString text = name.trimmed().toLower();
  if (namesEverything(text)) {
    const IotCommandResult all = co_await executeOnAll(on);
    co_return all;
  }
  const QStringList spoken = nameTokens(text);
  // A socket named in the text wins over the device that holds it.
  std::optional<std::pair<ExtensionModel, SocketModel>> socketMatch;
  double best = matchFloor;
  for (const ExtensionModel& device : m_devices) {
    for (const SocketModel& socket : device.sockets) {
      if (socket.name.trimmed().isEmpty()) continue;
      const double score = coverage(socket.name, spoken);
      if (score > best) {
        best = score;
        socketMatch = std::make_pair(device, socket);
      }
    }
  }
  if (socketMatch) {
    const IotCommandResult switched = co_await executeOnSocket(socketMatch->first, socketMatch->second, on);
    co_return switched;
  }
  std::optional<ExtensionModel> deviceMatch;
  best = matchFloor;
  for (const ExtensionModel& device : m_devices) {
    if (device.deviceName.trimmed().isEmpty()) continue;
    const double score = coverage(device.deviceName, spoken);
    if (score > best) {
      best = score;
      deviceMatch = device;
    }
  }
  if (deviceMatch) {
    const IotCommandResult switched = co_await executeOnExtension(*deviceMatch, on);
    co_return switched;
  }
  co_return IotCommandResult{false, texts().iotNoMatch()};
}
