/*
 * Makes up device histories on request instead of storing them. Each generated route hands a row
 * maker to within(), which reads the range from the query, walks it backwards from its end and
 * collects the rows newest first. Most values follow from the row's index, so alarms and gaps sit
 * at fixed distances from the end of the range and move along with it; the temperature curve
 * follows the clock instead.
 */
#include "demo_device_logs.h"

#include "support/fake_backend.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

FakeReply demoOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

// A missing or unreadable time gives the fallback. Full decoding matters because the colons of an
// ISO time may arrive percent-encoded.
QDateTime queryTime(const RecordedRequest& r, const char* key, const QDateTime& fallback) {
  const QDateTime t = QDateTime::fromString(r.query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded), Qt::ISODateWithMs);
  return t.isValid() ? t.toUTC() : fallback;
}

QString stamp(const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs); }

// Every `step` seconds from the range's end back to its start, at most
// `maxDays` back from now.
template <typename Make>
QJsonArray within(const RecordedRequest& r, int step, Make make, int maxDays = 7) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // The end is settled first because the default start is one day before it, not before now. An
  // end in the future is pulled back to now, and a start later than the end gives an empty array.
  const QDateTime to = std::min(queryTime(r, "to", now), now);
  const QDateTime from = std::max(queryTime(r, "from", to.addDays(-1)), now.addDays(-maxDays));
  QJsonArray rows;
  int i = 0;
  // Both ends count: a day at 1800 seconds gives 49 rows, not 48.
  for (QDateTime t = to; t >= from; t = t.addSecs(-step), ++i) {
    const QJsonValue row = make(t, i);
    // A maker returns a null value to leave a silence; the index still advances, so the rows after
    // the gap keep their places.
    if (row.isObject()) rows.append(row);
  }
  return rows;
}

}  // namespace

void addDemoDeviceLogs(FakeBackend& backend) {
  backend.on("GET", "/SmokeDetector/logs", [](const RecordedRequest& r) {
    return demoOk(QJsonObject{{"value", within(r, 1800, [](const QDateTime& t, int i) {
      // Rows 7, 36, 65 and so on are alarms: at half-hour steps, the first two lie 3.5 and 18
      // hours before the end.
      const bool alarm = i % 29 == 7;
      return QJsonObject{{"createdDate", stamp(t)},   {"smokePctObsc", alarm ? 4.2 : 0.1 + (i % 5) * 0.05},
                         {"alarm", alarm},            {"smokeDetected", alarm},
                         {"sounder", alarm},          {"hush", false},
                         {"smokeDetectorId", "demo-smoke-1"}};
    })}});
  });
  backend.on("GET", "/GasDetector/logs", [](const RecordedRequest& r) {
    return demoOk(QJsonObject{{"value", within(r, 1800, [](const QDateTime& t, int i) {
      const bool alarm = i % 41 == 11;
      return QJsonObject{{"createdDate", stamp(t)}, {"lpgPpm", alarm ? 640 : 3 + i % 4}, {"coPpm", i % 3},
                         {"alarm", alarm},          {"gasDetected", alarm},            {"coAlarm", false},
                         {"valve", !alarm},         {"buzzer", alarm},                 {"gasDetectorId", "demo-gas-1"}};
    })}});
  });
  // The home has no flame detector: its history is empty, not missing.
  backend.on("GET", "/FlameDetector/logs", demoOk(QJsonObject{{"value", QJsonArray()}}));
  for (const char* kind : {"Curtain", "GarageDoor"}) {
    backend.on("GET", QStringLiteral("/%1/logs").arg(QLatin1String(kind)), [garage = QLatin1String(kind) == "GarageDoor"](const RecordedRequest& r) {
      return demoOk(QJsonObject{{"value", within(r, 5400, [garage](const QDateTime& t, int i) {
        // Cycles through 0, 33, 66 and 100; the added 1 lifts 99 to fully 100.
        const int position = (i % 4) * 33 + (i % 4 == 3 ? 1 : 0);
        return QJsonObject{{"createdDate", stamp(t)}, {"lastPosition", position}, {"lastTarget", position},
                           {"lastMoving", i % 6 == 1}, {"lastObstruction", garage && i % 9 == 4}};
      })}});
    });
  }
  backend.on("GET", "/VoiceHub/logs", [](const RecordedRequest& r) {
    static const char* const heard[] = {"turn on the kitchen light", "what's the temperature in the bedroom",
                                        "set a timer for ten minutes", "", "close the curtains"};
    static const char* const said[] = {"The kitchen light is on.", "It is 19.8 degrees in the bedroom.",
                                       "Timer set for ten minutes.", "", "Closing the living room curtain."};
    return demoOk(QJsonObject{{"value", within(r, 7200, [](const QDateTime& t, int i) {
      // Picks a question and its reply by the same index, so both tables must keep five entries in
      // matching order. Entry 3 is empty in both, a talk with nothing heard or said.
      const int k = i % 5;
      return QJsonObject{{"id", QStringLiteral("demo-talk-%1").arg(i)}, {"dateTime", stamp(t)},
                         {"transcript", QLatin1String(heard[k])}, {"reply", QLatin1String(said[k])},
                         {"language", "en"}, {"durationMs", 900 + 137 * k}, {"errored", i == 2},
                         {"voiceHubId", "demo-voice-1"}};
    })}});
  });
  // A reading every five minutes with two silences (40 minutes and 3 hours),
  // for the three months the presets reach; a range longer than a week gets
  // one every half hour, so a month stays a few thousand rows.
  backend.on("GET", "/Temperature/logs", [](const RecordedRequest& r) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const qint64 span = queryTime(r, "from", now.addDays(-1)).secsTo(queryTime(r, "to", now));
    // The limit is eight days, not seven, so a week's range with some slack keeps the fine step:
    // seven days at 300 seconds is 2017 rows, and 90 days at 1800 is 4321.
    const int step = span > 8 * 86'400 ? 1800 : 300;
    return demoOk(QJsonObject{{"value", within(r, step, [](const QDateTime& t, int i) -> QJsonValue {
      // Rows 31 to 37 and 701 to 735 are dropped, leaving 8 and 36 steps between neighbours: 40
      // minutes and 3 hours at the 300-second step, six times that at the coarse one.
      if ((i > 30 && i < 38) || (i > 700 && i < 736)) return QJsonValue();
      const double hour = t.toLocalTime().time().hour() + t.toLocalTime().time().minute() / 60.0;
      // Zero at 9:00 local time, highest at 15:00 (22.7 degrees, 42 % humidity) and lowest at 3:00
      // (18.3 degrees, 54 %).
      const double wave = std::sin((hour - 9) / 24.0 * 2 * M_PI);
      return QJsonObject{{"id", QStringLiteral("demo-reading-%1").arg(i)}, {"createdDate", stamp(t)},
                         {"temperatureC", std::round((20.5 + 2.2 * wave) * 10) / 10},
                         {"humidityPercent", std::round(48 - 6 * wave)}, {"temperatureId", "demo-temp-1"}};
    }, 90)}});
  });
  backend.on("GET", "/Hub/logs", [](const RecordedRequest& r) {
    return demoOk(QJsonObject{{"value", within(r, 1500, [](const QDateTime& t, int i) {
      // Rows 1, 7, 13 are TV sends and rows 4, 10, 16 are air conditioner sends, which differ in
      // the event's letter case and in the payload's nesting and key names. The payload is JSON
      // inside a string, so it needs a second parse.
      if (i % 3 == 1)
        return QJsonObject{{"hubId", "demo-ir-hub"}, {"event", i % 2 ? "IR_SEND" : "ir_send"}, {"createdDate", stamp(t)},
                           {"dateTime", stamp(t)},
                           {"payload", i % 6 == 1 ? R"({"devId":"demo-tv","Brand":"Samsung","DeviceType":"TV","Key":"POWER"})"
                                                  : R"({"devId":"demo-ac","dev":{"Brand":"Daikin","DeviceType":"AC"},"key":"TEMP_UP"})"}};
      return QJsonObject{{"HubId", "demo-hub-1"}, {"TemperatureC", 20 + (i % 7) * 0.5}, {"HumidityPercent", 45 + i % 9},
                         {"CreatedDate", stamp(t)}};
    })}});
  });
}
