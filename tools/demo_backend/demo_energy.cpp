// The demo account's last day of socket readings and temperatures, its AI
// provider and the AI box's cloud answers.

#include "demo_energy.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>

#include <QtMath>

#include <cmath>

namespace {

FakeReply demoOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

struct DemoStrip {
  const char* id;
  const char* name;
  QList<std::pair<const char*, double>> sockets;  // name, typical draw in W
};

// Order matters here: a socket's place in its strip becomes its socketId, and its place across all
// strips shifts its daily curve, so reordering changes the readings.
const QList<DemoStrip>& demoStrips() {
  // The demo's power strips (demo_devices.cpp) and what their sockets draw.
  static const QList<DemoStrip> strips = {
      {"demo-strip-living", "Living room", {{"Floor lamp", 12}, {"TV", 95}, {"Speaker", 22}, {"Router", 9}}},
      {"demo-strip-office", "Office desk", {{"Monitor", 35}, {"Desk lamp", 8}, {"Heater", 140}}},
      {"demo-strip-shed", "Garden shed", {{"Pump", 60}, {"Lights", 15}}},
      {"demo-strip-kitchen", "Kitchen", {{"Kettle", 180}, {"Fridge", 60}}},
      {"demo-strip-bedroom", "Bedroom", {{"Charger", 1.5}}},
      {"demo-strip-garage", "Garage", {{"Freezer", 45}}},
  };
  return strips;
}

// A missing or unreadable time gives the fallback. A readable one is turned to UTC, so the rows
// are stamped in UTC whatever offset the client sent.
QDateTime queryTime(const RecordedRequest& r, const char* key, const QDateTime& fallback) {
  const QDateTime t = QDateTime::fromString(r.query.queryItemValue(QLatin1String(key)), Qt::ISODateWithMs);
  return t.isValid() ? t.toUTC() : fallback;
}

}  // namespace

// A reading every two minutes per socket; the draw follows the time of day.
QJsonArray demoEnergyPowerRows(const QDateTime& from, const QDateTime& to) {
  // Rows come socket by socket, not in time order across sockets. A full day gives 720 per socket,
  // from 60 to 86340 seconds after from; with from later than to the array stays empty.
  QJsonArray rows;
  int seed = 0;
  for (const DemoStrip& strip : demoStrips()) {
    // k restarts with each strip and becomes the socketId, so the office heater is "3"; seed runs
    // on across the strips and is 7 there.
    int k = 0;
    for (const auto& [name, watts] : strip.sockets) {
      ++k;
      ++seed;
      for (QDateTime t = from.addSecs(60); t <= to; t = t.addSecs(120)) {
        const double hour = t.toLocalTime().time().hour() + t.toLocalTime().time().minute() / 60.0;
        // The factor swings between 0.1 and 1, and each step of seed moves the peak an hour
        // earlier: the floor lamp (seed 1) reaches its full 12 W at 12:00 local time and sinks to
        // 1.2 W at midnight, the TV (seed 2) peaks at 11:00.
        const double daily = 0.55 + 0.45 * std::sin((hour - 7 + seed) / 24.0 * 2 * M_PI);
        // Evenings off for some sockets: they sit in standby.
        const bool off = (seed % 3 == 0) && (hour < 6 || hour > 22);
        const double power = off ? 0.8 : watts * daily;
        rows.append(QJsonObject{{"dateTime", t.toString(Qt::ISODateWithMs)},
                                {"power", std::round(power * 10) / 10},
                                {"deviceId", QLatin1String(strip.id)},
                                {"socketId", QString::number(k)}});
      }
    }
  }
  return rows;
}

void addDemoEnergy(FakeBackend& backend) {
  backend.on("GET", "/EnergyUsage/get", [](const RecordedRequest& r) {
    const QDateTime to = queryTime(r, "to", QDateTime::currentDateTimeUtc());
    // Counts back from the requested end, not from now, so a request with only an old end time
    // still covers a full day.
    const QDateTime from = queryTime(r, "from", to.addDays(-1));
    return demoOk(QJsonObject{{"value", demoEnergyPowerRows(from, to)}});
  });

  backend.on("GET", "/AiProvider/config", demoOk(QJsonObject{{"provider", "halvix"}, {"managed", true}}));
  backend.on("POST", "/ChatRoom/sendMessage", [](const RecordedRequest& r) {
    const QString question = r.json().value("message").toString();
    // The answer goes back under the room it was asked in. Nothing is stored, so a reply holds
    // just this question and its answer.
    const QString room = r.query.hasQueryItem("chatRoomId") ? r.query.queryItemValue("chatRoomId") : QStringLiteral("demo-ai-box");
    return demoOk(QJsonObject{
        {"chatRoom", QJsonObject{{"id", room},
                                 {"model", "demo"},
                                 {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"message", question}},
                                                         QJsonObject{{"role", "assistant"},
                                                                     {"message", "Done — in the demo nothing is switched."}}}}}},
        {"resolvedProviderName", "Halvix AI"}});
  });
}
