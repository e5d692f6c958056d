// The location tracker against the fake backend with a scripted position
// source: consent and the server setting, the 20-second spacing, forced
// reports, 401, the user's switch; the history query and the live stream
// over the fake hub.

#include "support/fake_hub.h"
#include "support/recording_presenter.h"
#include "support/test_world.h"

#include "core/runtime/async.h"
#include "core/services/location/location_consent_gate.h"
#include "core/services/location/user_location_repository.h"
#include "core/services/location/user_location_service.h"
#include "core/services/location/user_location_stream_service.h"
#include "core/shared/services/message_service.h"
#include "core/shared/widgets/in_window_messenger.h"
#include "platform/platform_name.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QWidget>

namespace {

// Positions the test hands out; the stream delivers what the test pushes.
class ScriptedPositions final : public PositionSource {
public:
  bool serviceEnabled = true;
  LocationPermission permission = LocationPermission::always;
  // The answer a permission prompt will leave behind. Keeping it apart from the present permission
  // lets a case start out denied and become granted through the prompt alone.
  LocationPermission afterRequest = LocationPermission::always;
  std::optional<PositionFix> lastKnown;
  std::optional<PositionFix> current;
  // When set, the current fix waits for it.
  std::optional<Completer<bool>> currentGate;
  // Counts the prompts, so a test can prove that a path asked for nothing.
  int requests = 0;
  std::function<void(const PositionFix&)> listener;
  bool listening() const { return static_cast<bool>(*alive); }

  QCoro::Task<bool> isServiceEnabled() override { co_return serviceEnabled; }
  QCoro::Task<LocationPermission> checkPermission() override { co_return permission; }
  QCoro::Task<LocationPermission> requestPermission() override {
    ++requests;
    permission = afterRequest;
    co_return permission;
  }
  QCoro::Task<std::optional<PositionFix>> lastKnownPosition() override { co_return std::optional<PositionFix>(lastKnown); }
  QCoro::Task<PositionFix> currentPosition() override {
    // Holds the current fix back until the test completes the gate, which separates the report of
    // the last known fix from that of the current one.
    if (currentGate) (void)co_await currentGate->future();
    // Read after the gate, so a fix set while the caller waits still counts. The return type has
    // no empty value, so a missing fix has to be an exception.
    if (!current) throw std::runtime_error("no fix");
    co_return *current;
  }
  // Listening lasts as long as the returned subscription: its destructor clears the flag that
  // listening() and push() read. The stored callback stays behind, which is why push() checks the
  // flag as well as the callback.
  std::unique_ptr<PositionSubscription> listen(std::function<void(const PositionFix&)> onPosition) override {
    listener = std::move(onPosition);
    *alive = true;
    struct Subscription : PositionSubscription {
      // Shared rather than a pointer back to the source, so destroying the subscription stays
      // valid whichever of the two goes first.
      std::shared_ptr<bool> alive;
      ~Subscription() override { *alive = false; }
    };
    auto subscription = std::make_unique<Subscription>();
    subscription->alive = alive;
    return subscription;
  }
  // Calls the listener synchronously, in the test's own call. After the subscription is gone the
  // position is dropped here and doesn't reach the tracker.
  void push(const PositionFix& fix) {
    if (*alive && listener) listener(fix);
  }
  std::shared_ptr<bool> alive = std::make_shared<bool>(false);
};

// Builds a fix whose place and time are the test's choice; the other readings are fixed, because
// the tests tell fixes apart by latitude.
PositionFix at(double latitude, double longitude, const QDateTime& time) {
  PositionFix fix;
  fix.latitude = latitude;
  fix.longitude = longitude;
  fix.accuracyMeters = 5;
  fix.altitudeMeters = 120;
  fix.speedMetersPerSecond = 0.5;
  fix.timestampUtc = time;
  return fix;
}

class UserLocationTest : public TestWorld {
protected:
  bool capturesClientNotices() const override { return true; }
  void SetUp() override {
    TestWorld::SetUp();
    // The position source is the signed-in account's tracker's.
    signIn("u1");
    // The presenter is a member of the fixture and is passed by address, so TearDown has to unset
    // it before the fixture is destroyed.
    HalvixOverlayPresenter::setInstance(&snacks);
    window = std::make_unique<QWidget>();
    MessageService::setMessenger(new InWindowMessenger(window.get()));
    installPositions();
    backend.on("POST", "/UserLocation/track", FakeReply::json(QJsonObject{{"success", true}}));
  }
  // The source goes with the session's tracker: a new session needs its own.
  void installPositions() {
    auto scripted = std::make_unique<ScriptedPositions>();
    // Ownership moves to the tracker on the next line; this raw pointer is the test's handle on
    // the source and is good only while that tracker keeps it.
    positions = scripted.get();
    service().setPositionSource(std::move(scripted));
  }
  static UserLocationService& service() { return UserLocationService::instance(); }
  int posts() const { return backend.requestsTo("/UserLocation/track").size(); }
  // Waits for at least this many posts. A test that needs an exact number follows it with settle()
  // and a comparison, so that a surplus post has time to show up.
  bool waitForPosts(int count) { return QTest::qWaitFor([&] { return posts() >= count; }, 5000); }
  void settle() { QTest::qWait(50); }
  void startTracking() {
    (void)runTask(LocationConsentGate::setEnabled(true));
    ASSERT_TRUE(runTask(service().syncFromServer(true)));
    ASSERT_TRUE(service().isTracking().value());
  }

  // The messenger was built on the window, so it is unset before the window goes, and the base
  // class is torn down last.
  void TearDown() override {
    HalvixOverlayPresenter::setInstance(nullptr);
    MessageService::setMessenger(nullptr);
    window.reset();
    TestWorld::TearDown();
  }
  // Reads the texts from the recorded bars by the label's object name; a bar without such a label
  // adds nothing to the list.
  QStringList shownTexts() const {
    QStringList texts;
    for (const auto& shown : snacks.shown)
      if (auto* label = shown.bar->findChild<QLabel*>("halvix-snackbar-message")) texts.append(label->text());
    return texts;
  }

  ScriptedPositions* positions = nullptr;
  RecordingPresenter snacks;
  std::unique_ptr<QWidget> window;
};

TEST_F(UserLocationTest, TrackingFollowsConsentAndTheServerSetting) {
  // No consent on this computer: the wish is kept, nothing is followed.
  ASSERT_TRUE(runTask(service().syncFromServer(true)));
  // The wish and the tracking are separate states: the server's yes is remembered even while
  // missing consent keeps the tracker still.
  EXPECT_TRUE(service().isWanted());
  EXPECT_FALSE(service().isTracking().value());
  EXPECT_FALSE(positions->listening());

  (void)runTask(LocationConsentGate::setEnabled(true));
  ASSERT_TRUE(runTask(service().syncFromServer(true)));
  EXPECT_TRUE(service().isTracking().value());
  EXPECT_TRUE(positions->listening());

  // A no from the server clears both states and drops the subscription, unlike missing consent,
  // which leaves the wish standing.
  ASSERT_TRUE(runTask(service().syncFromServer(false)));
  EXPECT_FALSE(service().isTracking().value());
  EXPECT_FALSE(service().isWanted());
  EXPECT_FALSE(positions->listening());
  positions->push(at(1, 2, clock.nowUtc()));
  settle();
  // Zero holds for the whole test: neither a last known nor a current fix was set, so the spell of
  // tracking above had nothing to send either.
  EXPECT_EQ(posts(), 0);

  // Denied permission without a prompt: nothing starts.
  positions->permission = LocationPermission::denied;
  ASSERT_TRUE(runTask(service().syncFromServer(true)));
  EXPECT_FALSE(service().isTracking().value());
  // A sync from the server checks the permission but doesn't prompt for it; the prompt belongs to
  // the user's own switch, tested further down.
  EXPECT_EQ(positions->requests, 0);
}

TEST_F(UserLocationTest, StartingPostsTheLastKnownAndACurrentFixThenAtMostEveryTwentySeconds) {
  // Five minutes old, so the time in the first report shows whether it came from the fix or from
  // the moment of sending.
  positions->lastKnown = at(10, 20, clock.nowUtc().addSecs(-300));
  positions->current = at(11, 21, clock.nowUtc());
  positions->currentGate = Completer<bool>();
  startTracking();
  // The last known fix goes at once, the current one when it comes: both forced.
  ASSERT_TRUE(waitForPosts(1));
  settle();
  positions->currentGate->complete(true);
  ASSERT_TRUE(waitForPosts(2));
  settle();
  EXPECT_EQ(posts(), 2);
  const auto first = backend.requestsTo("/UserLocation/track").first();
  // Checked on the raw bytes, because a parsed QJsonObject keeps its keys sorted and would hide
  // the order in which they were sent.
  EXPECT_EQ(first.body.left(12), "{\"latitude\":");
  const QStringList keys = {"latitude", "longitude", "accuracyMeters", "altitudeMeters", "speedMetersPerSecond",
                            "batteryLevelPercent", "reportedAtUtc", "platform"};
  // Starting at -1 also catches a missing key: indexOf then returns -1, which isn't greater than
  // any earlier position, while "latitude" at index 1 passes.
  int previous = -1;
  for (const QString& key : keys) {
    const int next = first.body.indexOf(("\"" + key + "\"").toUtf8());
    EXPECT_GT(next, previous) << key.toStdString() << " out of order";
    previous = next;
  }
  const QJsonObject body = first.json();
  // 10 is the latitude of the last known fix; the current one has 11, so this also proves which of
  // the two went first.
  EXPECT_EQ(body.value("latitude").toDouble(), 10);
  EXPECT_TRUE(body.value("batteryLevelPercent").isNull());
  EXPECT_EQ(body.value("platform").toString(), QString::fromLatin1(PlatformName::word));
  EXPECT_EQ(body.value("reportedAtUtc").toString(), positions->lastKnown->timestampUtc.toUTC().toString(Qt::ISODateWithMs));

  const int afterStart = posts();
  // Stream positions: 19 s after the last post is too soon, 20 s is not.
  clock.advance(Millis(19000));
  positions->push(at(12, 22, clock.nowUtc()));
  settle();
  EXPECT_EQ(posts(), afterStart);
  // 19,000 ms and another 1,000 ms make exactly 20,000, so the bound itself already allows a
  // report.
  clock.advance(Millis(1000));
  positions->push(at(13, 23, clock.nowUtc()));
  ASSERT_TRUE(waitForPosts(afterStart + 1));
  ASSERT_TRUE(service().lastLocation());
  EXPECT_EQ(service().lastLocation()->latitude, 13);
  EXPECT_EQ(service().lastLocation()->platform, QString::fromLatin1(PlatformName::word));
}

TEST_F(UserLocationTest, APostAnsweredWithUnauthorizedStopsTrackingAndClearsTheWish) {
  // A fresh token that is still refused: the same account stops following.
  positions->current = at(1, 1, clock.nowUtc());
  backend.on("POST", "/UserLocation/track", FakeReply::json(QJsonObject{{"success", false}}, 401));
  // The refresh succeeds, so the session survives and the second refusal has to be handled by the
  // tracker itself. The next test refuses the refresh instead.
  backend.on("POST", "/token/refresh", refreshAnswer("access-2"));
  startTracking();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !service().isTracking().value(); }, 5000));
  EXPECT_FALSE(service().isWanted());
  // The source can still be asked directly, since the account and its tracker are still there.
  EXPECT_FALSE(positions->listening());
}

TEST_F(UserLocationTest, ARefusedRefreshSignsOutAndReleasesThePositions) {
  positions->current = at(1, 1, clock.nowUtc());
  backend.on("POST", "/UserLocation/track", FakeReply::json(QJsonObject{{"success", false}}, 401));
  backend.on("POST", "/token/refresh", refusal());
  startTracking();
  // A QPointer turns null when its object is destroyed, so the wait below ends when the signed-out
  // session's tracker is really gone.
  const QPointer<UserLocationService> tracker(&service());
  // Copied beforehand because the source is destroyed along with the tracker, and reading the flag
  // through positions would then touch freed memory.
  const std::shared_ptr<bool> listening = positions->alive;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !tracker; }, 5000));
  EXPECT_FALSE(*listening);
  // The old tracker is gone by now, so this call reaches a different one, which must start out
  // idle.
  EXPECT_FALSE(service().isTracking().value());
}

TEST_F(UserLocationTest, TheUsersSwitchAsksPermissionSavesOnTheServerAndFollows) {
  struct Case {
    const char* name;
    bool signedIn;
    LocationPermission permission;
    int serverStatus;
    bool answer;
    int serverRequests;
    QString message;
  };
  // The signed-out case stands last because nothing in the loop signs in again. The request count
  // shows the order of the checks: a denied permission ends the attempt before the server is
  // asked, a server refusal comes after one request.
  const Case cases[] = {
      {"granted", true, LocationPermission::always, 200, true, 1, {}},
      {"denied: no server request", true, LocationPermission::denied, 200, false, 0, "Location permission was denied"},
      {"server refuses", true, LocationPermission::always, 500, false, 1, "Failed to update location preference"},
      {"signed out", false, LocationPermission::always, 200, false, 0, "Please login again to update location settings"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The log and the bars are emptied for each case, so the counts and texts below belong to this
    // case alone.
    backend.clearLog();
    snacks.shown.clear();
    if (!c.signedIn) {
      (void)runTask(AuthStorage::clear());
      installPositions();
    }
    // Starts denied in each case, so tracking can begin only if the switch really prompts and
    // takes the answer from afterRequest.
    positions->permission = LocationPermission::denied;
    positions->afterRequest = c.permission;
    (void)runTask(LocationConsentGate::setEnabled(true));
    backend.on("PUT", "/Setting/update-track-user-location-option",
               FakeReply::json(QJsonObject{{"success", c.serverStatus == 200}}, c.serverStatus));
    EXPECT_EQ(runTask(service().setTrackingEnabledByUser(true)), std::optional<bool>(c.answer));
    EXPECT_EQ(backend.requestsTo("/Setting/update-track-user-location-option").size(), c.serverRequests);
    // Tracking has to match the answer: a yes the server refused must not leave the tracker
    // running.
    EXPECT_EQ(service().isTracking().value(), c.answer);
    if (!c.message.isEmpty()) {
      EXPECT_TRUE(shownTexts().contains(c.message)) << shownTexts().join(" | ").toStdString();
    }
    (void)runTask(service().syncFromServer(false));
  }
}

TEST_F(UserLocationTest, ResumeWhileTrackingSendsOneForcedReport) {
  // No fix is set yet, so the start has nothing to send; the fix set below is then there for the
  // resume to report.
  startTracking();
  settle();
  const int before = posts();
  positions->current = at(5, 5, clock.nowUtc());
  // Emits the application's own signal by hand, so the test needs no real window to gain focus.
  QMetaObject::invokeMethod(qApp, [] { Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive); });
  ASSERT_TRUE(waitForPosts(before + 1));
  settle();
  EXPECT_EQ(posts(), before + 1);
}

TEST_F(UserLocationTest, SignOutStopsTrackingAndForgetsTheLastPosition) {
  positions->current = at(5, 5, clock.nowUtc());
  startTracking();
  ASSERT_TRUE(waitForPosts(1));
  // Makes sure there is a position to forget; otherwise the last check would pass without proving
  // anything.
  ASSERT_TRUE(service().lastLocation());
  (void)runTask(AuthStorage::clear());
  EXPECT_FALSE(service().isTracking().value());
  EXPECT_FALSE(service().lastLocation());
}

TEST_F(UserLocationTest, HistoryIsReadFromEitherListAndSortedOldestFirst) {
  const auto point = [](const char* time, double lat) {
    return QJsonObject{{"latitude", lat}, {"longitude", 1}, {"reportedAtUtc", time}, {"platform", "linux"}};
  };
  struct Case {
    const char* name;
    QJsonObject data;
    int count;
    QList<double> latitudes;
  };
  // The list may come under any of three keys and the count in either spelling, as a number or as
  // text. In the second case the 7 isn't an object and is skipped, yet the count stays 42, since
  // it is the server's total and not the length of the list.
  const Case cases[] = {
      {"locations", {{"locations", QJsonArray{point("2026-01-02T00:00:00Z", 2), point("2026-01-01T00:00:00Z", 1)}}}, 2, {1, 2}},
      {"Items and a count as text", {{"Items", QJsonArray{point("2026-01-01T00:00:00Z", 1), 7}}, {"count", "42"}}, 42, {1}},
      {"value", {{"value", QJsonArray{point("2026-01-01T00:00:00Z", 3)}}, {"Count", 5}}, 5, {3}},
      {"nothing", {}, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = UserLocationRepository::parseHistory(c.data);
    EXPECT_EQ(result.count, c.count);
    QList<double> latitudes;
    for (const auto& p : result.points) latitudes.append(p.latitude);
    EXPECT_EQ(latitudes, c.latitudes);
  }
  // Serves the first case again, newest point first, now through the whole request path.
  backend.on("GET", "/UserLocation/history", FakeReply::json(QJsonObject{{"success", true}, {"data", cases[0].data}}));
  const QDateTime from = QDateTime::fromString("2026-01-01T00:00:00Z", Qt::ISODate);
  const auto fetched = runTask(UserLocationRepository::history(from));
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->points.size(), 2);
  const auto sent = backend.requestsTo("/UserLocation/history");
  ASSERT_EQ(sent.size(), 1);
  // The time was parsed without milliseconds and is sent with them, in UTC.
  EXPECT_EQ(sent.first().query.queryItemValue("from", QUrl::FullyDecoded), "2026-01-01T00:00:00.000Z");
  // Without an end the parameter is left out altogether rather than sent empty.
  EXPECT_FALSE(sent.first().query.hasQueryItem("to"));
}

class UserLocationStreamTest : public TestWorld {
protected:
  // Built on the backend of the base class, which is constructed before this member.
  FakeHub hub{backend, QStringLiteral("/SignalRConnectionHub")};
};

TEST_F(UserLocationStreamTest, LiveUpdatesArriveThroughTheHubWithoutAUserQuery) {
  UserLocationStreamService stream;
  // Signed out: nothing connects.
  ASSERT_TRUE(runTask(stream.start()));
  EXPECT_TRUE(hub.negotiations().isEmpty());

  signIn("u1");
  ASSERT_TRUE(runTask(stream.start()));
  ASSERT_TRUE(hub.waitForHandshakes(1));
  ASSERT_FALSE(hub.negotiations().isEmpty());
  EXPECT_FALSE(hub.negotiations().first().query.hasQueryItem("userId"));

  QSignalSpy updates(&stream, &UserLocationStreamService::locationUpdated);
  const QJsonObject shared{{"userId", "friend"}, {"latitude", 48.1}, {"longitude", 11.5}, {"reportedAtUtc", "2026-01-01T10:00:00Z"}};
  hub.sendEvent("userLocationUpdated", QJsonArray{shared});
  // The same point as JSON text instead of an object; both forms must give the same update.
  hub.sendEvent("userLocationUpdated", QJsonArray{QString::fromUtf8(QJsonDocument(shared).toJson())});
  // Text that isn't JSON and, after it, an event without arguments: both are dropped without a
  // signal and without ending the stream.
  hub.sendEvent("userLocationUpdated", QJsonArray{"not json", 3});
  hub.sendEvent("userLocationUpdated", QJsonArray{});
  ASSERT_TRUE(QTest::qWaitFor([&] { return updates.size() >= 2; }, 5000));
  // The wait above ends at two updates; this pause gives a wrong third one, from the malformed
  // events, time to arrive.
  QTest::qWait(50);
  ASSERT_EQ(updates.size(), 2);
  for (const auto& update : updates) {
    const auto location = update.first().value<UserLocation>();
    EXPECT_EQ(location.userId, "friend");
    EXPECT_DOUBLE_EQ(location.latitude, 48.1);
  }
  // Awaited while the stream is still in scope, so that closing has finished before its destructor
  // runs.
  ASSERT_TRUE(runTask(stream.dispose()));
  EXPECT_FALSE(stream.isConnected());
}

}  // namespace
