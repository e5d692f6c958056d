#include "demo_location.h"

#include "support/fake_backend.h"
#include "support/fake_hub.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

constexpr int kDemoLocationStepSeconds = 30;
constexpr int kDemoLocationDaySteps = 24 * 3600 / kDemoLocationStepSeconds;

// The town's square, and how far the walks reach from it (about 1.7 km).
constexpr double kDemoTownLatitude = 46.8027;
constexpr double kDemoTownLongitude = 9.8360;
constexpr double kDemoTownReach = 0.015;

struct DemoLocationState {
  QList<QJsonObject> points;  // oldest first
  int next = 0;               // the step of the next position
  QString userId;
};

// Most of a figure of eight around the square a day, with a little wobble;
// the day starts and ends on different streets.
QJsonObject demoLocationAt(const DemoLocationState& state, int step, const QDateTime& at) {
  const double t = 1.7 * M_PI * step / kDemoLocationDaySteps;
  const double latitude = kDemoTownLatitude + kDemoTownReach * 0.6 * std::sin(t) + 0.00006 * std::sin(step * 0.31);
  const double longitude = kDemoTownLongitude + kDemoTownReach * std::sin(2 * t) / 2 + 0.00006 * std::cos(step * 0.17);
  const double battery = 100.0 - std::fmod(step * 0.02, 85.0);
  return {{"id", QStringLiteral("demo-loc-%1").arg(step)},
          {"userId", state.userId},
          {"latitude", latitude},
          {"longitude", longitude},
          {"accuracyMeters", 4.0 + (step % 7)},
          {"altitudeMeters", 1540.0 + 20 * std::sin(t)},
          {"speedMetersPerSecond", 0.8 + 0.6 * std::fabs(std::sin(step * 0.05))},
          {"batteryLevelPercent", std::round(battery)},
          {"reportedAtUtc", at.toString(Qt::ISODateWithMs)},
          {"createdAtUtc", at.addSecs(2).toString(Qt::ISODateWithMs)},
          {"platform", "android"}};
}

// Two stretches where the phone recorded nothing: an hour and a half in
// the night and two hours in the afternoon.
bool demoLocationInGap(int stepsAgo) {
  const int minutesAgo = stepsAgo * kDemoLocationStepSeconds / 60;
  return (minutesAgo >= 900 && minutesAgo < 990) || (minutesAgo >= 180 && minutesAgo < 300);
}

std::optional<QDateTime> demoLocationBound(const RecordedRequest& r, const char* key) {
  const QString text = r.query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
  if (text.isEmpty()) return std::nullopt;
  const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
  return at.isValid() ? std::optional<QDateTime>(at.toUTC()) : std::nullopt;
}

}  // namespace

std::unique_ptr<QObject> addDemoLocation(FakeBackend& backend, FakeHub& hub, const QString& userId) {
  auto owner = std::make_unique<QObject>();
  auto state = std::make_shared<DemoLocationState>();
  state->userId = userId;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (int step = 0; step < kDemoLocationDaySteps; ++step) {
    if (demoLocationInGap(kDemoLocationDaySteps - step)) continue;
    const QDateTime at = now.addSecs(qint64(step - kDemoLocationDaySteps) * kDemoLocationStepSeconds);
    state->points.append(demoLocationAt(*state, step, at));
  }
  state->next = kDemoLocationDaySteps;

  backend.on("GET", "/UserLocation/history", [state](const RecordedRequest& r) {
    const std::optional<QDateTime> from = demoLocationBound(r, "from");
    const std::optional<QDateTime> to = demoLocationBound(r, "to");
    QJsonArray points;
    for (const QJsonObject& p : state->points) {
      const QDateTime at = QDateTime::fromString(p.value("reportedAtUtc").toString(), Qt::ISODateWithMs);
      if ((from && at < *from) || (to && at > *to)) continue;
      points.append(p);
    }
    return FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"locations", points}, {"count", points.size()}}}});
  });

  // The phone walks on: every 10 s a position, kept for the next range and
  // pushed to whoever watches.
  auto* live = new QTimer(owner.get());
  QObject::connect(live, &QTimer::timeout, &hub, [state, &hub] {
    const QJsonObject position = demoLocationAt(*state, state->next, QDateTime::currentDateTimeUtc());
    ++state->next;
    state->points.append(position);
    hub.sendEvent(QStringLiteral("userLocationUpdated"), QJsonArray{position});
  });
  live->start(10000);
  return owner;
}
