/*
 * Plays the power strips of two demo users: it keeps their state in memory, lists it over HTTP and
 * answers switch commands over MQTT. A timer polls the device client for new messages, and each
 * valid command is carried out after a delay by answer(), which updates the stored strip and then
 * publishes the new socket state. The device page's switches enter the same path through
 * switched(). Renames and local addresses change the stored strips too, without a message on the
 * broker, so clients see them when they next fetch the list.
 */
#include "demo_devices.h"

#include <QJsonDocument>

#include <cstdio>
#include <exception>

namespace {

// Socket ids are unique only within a strip: "1" occurs in every one, so a socket has to be looked
// up by its device id first.
QJsonObject demoSocket(const QString& id, const QString& name, bool on, const QString& icon) {
  return QJsonObject{{"id", id}, {"name", name}, {"status", on}, {"icon", icon}};
}

// The shed is the strip with isAlive false, which gives the list an offline device.
QJsonArray demoStrips() {
  return QJsonArray{
      QJsonObject{{"deviceId", "demo-strip-living"},
                  {"isActive", true},
                  {"deviceName", "Living room"},
                  {"isAlive", true},
                  {"sockets", QJsonArray{demoSocket("1", "Floor lamp", true, "icon_default_lamp"),
                                         demoSocket("2", "TV", false, "icon_default_tv"),
                                         demoSocket("3", "Speaker", false, "icon_default_speaker"),
                                         demoSocket("4", "Router", true, "icon_default_router")}}},
      QJsonObject{{"deviceId", "demo-strip-office"},
                  {"isActive", true},
                  {"deviceName", "Office desk"},
                  {"isAlive", true},
                  {"sockets", QJsonArray{demoSocket("1", "Monitor", true, "icon_default_monitor"),
                                         demoSocket("2", "Desk lamp", false, "icon_default_lamp"),
                                         demoSocket("3", "Heater", false, "")}}},
      QJsonObject{{"deviceId", "demo-strip-shed"},
                  {"isActive", true},
                  {"deviceName", "Garden shed"},
                  {"isAlive", false},
                  {"sockets", QJsonArray{demoSocket("1", "Pump", false, ""), demoSocket("2", "Lights", false, "")}}},
      QJsonObject{{"deviceId", "demo-strip-kitchen"},
                  {"isActive", true},
                  {"deviceName", "Kitchen"},
                  {"isAlive", true},
                  {"sockets", QJsonArray{demoSocket("1", "Kettle", false, ""), demoSocket("2", "Fridge", true, "")}}},
      QJsonObject{{"deviceId", "demo-strip-bedroom"},
                  {"isActive", true},
                  {"deviceName", "Bedroom"},
                  {"isAlive", true},
                  {"sockets", QJsonArray{demoSocket("1", "Charger", true, "")}}},
      QJsonObject{{"deviceId", "demo-strip-garage"},
                  {"isActive", true},
                  {"deviceName", "Garage"},
                  {"isAlive", true},
                  {"sockets", QJsonArray{demoSocket("1", "Freezer", true, "")}}},
  };
}

QJsonArray secondUsersStrips() {
  return QJsonArray{
      QJsonObject{{"deviceId", "riley-strip-studio"},
                  {"deviceName", "Studio"},
                  {"isAlive", true},
                  {"sockets", QJsonArray{demoSocket("1", "Easel light", true, "icon_default_lamp"),
                                         demoSocket("2", "Record player", false, "icon_default_speaker")}}},
      QJsonObject{{"deviceId", "riley-strip-balcony"},
                  {"deviceName", "Balcony"},
                  {"isAlive", true},
                  {"sockets", QJsonArray{demoSocket("1", "Fairy lights", false, "")}}},
  };
}

}  // namespace

// The strips go in first because the subscriptions are made from the map's keys. The route
// captures this object, so the backend must not serve it once the object is gone.
DemoDevices::DemoDevices(FakeBackend& backend, DemoUsers::UserOf userOf) : m_userOf(std::move(userOf)) {
  m_strips.insert(DemoUsers::firstId, demoStrips());
  m_strips.insert(DemoUsers::secondId, secondUsersStrips());
  backend.on("GET", "/extension/getByUserId", [this](const RecordedRequest& r) {
    // Any user other than the second is treated as the first, so the lookup below finds an entry
    // whoever asks.
    const QString user = m_userOf(r) == DemoUsers::secondId ? DemoUsers::secondId : DemoUsers::firstId;
    return FakeReply::json(
        QJsonObject{{"success", true}, {"data", QJsonObject{{"extensions", m_strips.value(user)}}}});
  });
  // Any name and password: the broker lets every client in.
  m_device = std::make_unique<MqttTestClient>(m_broker.tcpUri(), "demo-device", "demo-device");
  for (const QString& user : m_strips.keys()) m_device->subscribe(QStringLiteral("halvix/u/%1/cmd/#").arg(user));
  m_poll.setInterval(100);
  connect(&m_poll, &QTimer::timeout, this, &DemoDevices::readCommands);
  m_poll.start();
}

DemoDevices::~DemoDevices() = default;

// Handles the messages from m_seen onwards, so each one is acted on once. This relies on the
// client's list keeping earlier messages in place.
void DemoDevices::readCommands() {
  const auto messages = m_device->messages();
  for (qsizetype i = m_seen; i < messages.size(); ++i) {
    // halvix/u/<user>/cmd/...
    const QString user = messages.at(i).topic.section(QLatin1Char('/'), 2, 2);
    // Checked here because answer() uses operator[] on the map, which would add an empty entry for
    // an unknown user.
    if (!m_strips.contains(user)) continue;
    const QJsonObject command = QJsonDocument::fromJson(messages.at(i).payload).object();
    const QString deviceId = command.value("deviceId").toString();
    const QString socketId = command.value("socketId").toString();
    // A socketId sent as a JSON number also reads as an empty string and is skipped here; commands
    // must carry it as text.
    if (deviceId.isEmpty() || socketId.isEmpty()) continue;
    const bool status = command.value("status").toBool();
    // With this object as the timer's context, a pending answer is dropped if the object is
    // destroyed first.
    QTimer::singleShot(answerDelayMs, this,
                       [this, user, deviceId, socketId, status] { answer(user, deviceId, socketId, status); });
  }
  // Taken from the list fetched above, not from a fresh call, so a message that arrives during the
  // loop is left for the next round.
  m_seen = messages.size();
}

void DemoDevices::answer(const QString& userId, const QString& deviceId, const QString& socketId, bool status) {
  // A reference into the map, so replacing a strip changes what the list route returns. The
  // objects and arrays taken out below are copies, which is why each level is written back: socket
  // into sockets, sockets into strip, strip into strips.
  QJsonArray& strips = m_strips[userId];
  for (qsizetype i = 0; i < strips.size(); ++i) {
    QJsonObject strip = strips.at(i).toObject();
    if (strip.value("deviceId").toString() != deviceId) continue;
    QJsonArray sockets = strip.value("sockets").toArray();
    for (qsizetype s = 0; s < sockets.size(); ++s) {
      QJsonObject socket = sockets.at(s).toObject();
      if (socket.value("id").toString() != socketId) continue;
      socket.insert("status", status);
      sockets.replace(s, socket);
    }
    strip.insert("sockets", sockets);
    strips.replace(i, strip);
  }
  // Built from the arguments rather than from the stored strip, and published after the update, so
  // a client that fetches the list on hearing it finds the new state.
  const QByteArray report =
      QJsonDocument(QJsonObject{{"socketId", socketId}, {"status", status}}).toJson(QJsonDocument::Compact);
  // A failed publish is only logged: the stored state stays changed, and no exception escapes into
  // the event loop that called this from a timer.
  try {
    m_device->publish(QStringLiteral("halvix/u/%1/device/%2/socketstate").arg(userId, deviceId), report);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "demo device: %s\n", e.what());
  }
}

// Kept apart from the constructor, so the rename route exists only after this is called.
void DemoDevices::serveRename(FakeBackend& backend) {
  backend.on("PUT", "/Device/Extension/update", [this](const RecordedRequest& r) {
    const QString user = m_userOf(r) == DemoUsers::secondId ? DemoUsers::secondId : DemoUsers::firstId;
    const QString deviceId = r.query.queryItemValue("deviceId");
    // Trimmed before the checks, so a name of spaces alone is refused as empty and "  Desk  " is
    // stored as "Desk".
    const QString name = r.json().value("DeviceName").toString().trimmed();
    const auto refused = [](const char* message, int status) {
      return FakeReply::json(QJsonObject{{"success", false}, {"message", message}}, status);
    };
    if (name.isEmpty()) return refused("A device needs a name.", 400);
    if (name.size() > 64) return refused("A device name can be at most 64 characters.", 400);
    QJsonArray& strips = m_strips[user];
    for (qsizetype i = 0; i < strips.size(); ++i) {
      QJsonObject strip = strips.at(i).toObject();
      if (strip.value("deviceId").toString() != deviceId) continue;
      strip.insert("deviceName", name);
      strips.replace(i, strip);
      // Returns the whole updated strip, so the caller can show the stored name without another
      // fetch.
      return FakeReply::json(QJsonObject{{"success", true}, {"data", strip}});
    }
    return refused("No such device.", 404);
  });
}

// The device page's callback names no user, so the switch is applied to the first user's strips,
// at once and without the delay that broker commands get.
void DemoDevices::switched(const QString& deviceId, const QString& socketId, bool status) {
  answer(DemoUsers::firstId, deviceId, socketId, status);
}

// Publishes a reading under the first user's topics and leaves m_strips alone. For example, device
// "a" with subTopic "state" ends in "/device/a/state".
void DemoDevices::report(const QString& deviceId, const QString& subTopic, const QJsonObject& payload) {
  try {
    m_device->publish(QStringLiteral("halvix/u/%1/device/%2/%3").arg(DemoUsers::firstId, deviceId, subTopic),
                      QJsonDocument(payload).toJson(QJsonDocument::Compact));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "demo device: %s\n", e.what());
  }
}

// Adds the localIP field, which the strips start without, or overwrites it. An id that matches no
// strip changes nothing.
void DemoDevices::setLocalIP(const QString& deviceId, const QString& address) {
  QJsonArray& strips = m_strips[DemoUsers::firstId];
  for (qsizetype i = 0; i < strips.size(); ++i) {
    QJsonObject strip = strips[i].toObject();
    if (strip.value("deviceId").toString() != deviceId) continue;
    strip.insert("localIP", address);
    strips[i] = strip;
  }
}
