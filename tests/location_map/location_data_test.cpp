// The location page's data without widgets, against the fake backend and its
// hub: what a load asks and keeps, how live points merge, the path split at
// gaps, the markers, the heat cells and when the camera moves.

#include "support/fake_hub.h"
#include "support/test_world.h"

#include "core/runtime/async.h"
#include "core/services/location/location_consent_gate.h"
#include "core/services/location/position_source.h"
#include "core/services/location/user_location_service.h"
#include "features/location/presentation/controller/user_location_map_controller.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

namespace {

using Controller = UserLocationMapController;

// One fix to hand out when tracking starts; nothing streams.
class OnePosition final : public PositionSource {
public:
  std::optional<PositionFix> fix;
  QCoro::Task<bool> isServiceEnabled() override { co_return true; }
  QCoro::Task<LocationPermission> checkPermission() override { co_return LocationPermission::always; }
  QCoro::Task<LocationPermission> requestPermission() override { co_return LocationPermission::always; }
  QCoro::Task<std::optional<PositionFix>> lastKnownPosition() override { co_return std::optional<PositionFix>(fix); }
  // Leaves the last known fix as the sole position this source can give, so starting the tracker
  // yields one report at most.
  QCoro::Task<PositionFix> currentPosition() override { throw std::runtime_error("no fix"); }
  std::unique_ptr<PositionSubscription> listen(std::function<void(const PositionFix&)>) override {
    // The callback is discarded, so the subscription is a bare token that delivers nothing.
    return std::make_unique<PositionSubscription>();
  }
};

class LocationDataTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn("u1");
    // All offsets in these tests are seconds from this moment. It is taken once, so a test that
    // advances the clock has to ask the clock again.
    now = clock.nowUtc();
    // An empty history by default, so a controller that loads without further setup still gets a
    // proper answer.
    serve({});
    // The first name is padded on purpose: the display name test expects it trimmed.
    backend.on("GET", "/User/get", FakeReply::json(QJsonObject{{"success", true},
                                                               {"data", QJsonObject{{"id", "u1"}, {"firstName", " Ada "}, {"lastName", "Lovelace"}}}}));
    backend.on("POST", "/UserLocation/track", FakeReply::json(QJsonObject{{"success", true}}));
  }

  // Negative seconds lie in the past; positive ones lie beyond the end of a range that closes at
  // now.
  QString iso(qint64 seconds) const { return now.addSecs(seconds).toString(Qt::ISODateWithMs); }
  QJsonObject point(const QString& id, qint64 seconds, double latitude = 52.5, double longitude = 13.4,
                    const QString& userId = QStringLiteral("u1")) const {
    return {{"id", id}, {"userId", userId}, {"latitude", latitude}, {"longitude", longitude}, {"reportedAtUtc", iso(seconds)}};
  }
  // Goes through the same map a server answer would hold, so live points and loaded points are
  // read by the same parser.
  UserLocation location(const QString& id, qint64 seconds, double latitude = 52.5, double longitude = 13.4,
                        const QString& userId = QStringLiteral("u1")) const {
    return UserLocation::fromMap(point(id, seconds, latitude, longitude, userId));
  }
  // Sets the answer for the loads that follow. Without a count the field is left out of the answer
  // instead of being sent as zero.
  void serve(const QJsonArray& points, std::optional<int> count = std::nullopt) {
    QJsonObject data{{"locations", points}};
    if (count) data.insert("count", *count);
    backend.on("GET", "/UserLocation/history", FakeReply::json(QJsonObject{{"success", true}, {"data", data}}));
  }
  // Succeeds for failed and refused loads too: it says that the load came to its end, not that a
  // history arrived. Tests read the outcome from error() and points().
  void load(Controller& c) { ASSERT_TRUE(runTask(c.loadHistory())); }
  static QStringList ids(const QList<UserLocation>& points) {
    QStringList out;
    for (const auto& p : points) out.append(p.id);
    return out;
  }
  int historyRequests() const { return int(backend.requestsTo(QStringLiteral("/UserLocation/history")).size()); }

  QDateTime now;
};

TEST_F(LocationDataTest, ALoadSendsTheRangeAndKeepsTheSortedPointsAndTheCount) {
  // Served newest first and with a count far above the two points, so both the sorting and the
  // source of the count can be seen.
  serve({point("b", -60), point("a", -120)}, 40);
  Controller c;
  EXPECT_EQ(c.rangeEnd().toUTC(), now);
  // 86,400 seconds: a new controller covers the 24 hours up to now.
  EXPECT_EQ(c.rangeStart().secsTo(c.rangeEnd()), 86400);
  // Unset is not zero: before the first answer the total is unknown.
  EXPECT_FALSE(c.totalCount());
  load(c);
  EXPECT_EQ(ids(c.points()), QStringList({"a", "b"}));
  EXPECT_EQ(c.totalCount(), 40);
  EXPECT_FALSE(c.loading());
  const auto sent = backend.requestsTo(QStringLiteral("/UserLocation/history")).last();
  EXPECT_EQ(sent.query.queryItemValue("from", QUrl::FullyDecoded), now.addSecs(-86400).toString(Qt::ISODateWithMs));
  EXPECT_EQ(sent.query.queryItemValue("to", QUrl::FullyDecoded), now.toString(Qt::ISODateWithMs));
  ASSERT_TRUE(c.latestLocation());
  EXPECT_EQ(c.latestLocation()->id, "b");

  // A failed load keeps the points and shows the failure's text.
  backend.on("GET", "/UserLocation/history",
             FakeReply::json(QJsonObject{{"success", false}, {"message", "History is resting"}}, 500));
  load(c);
  ASSERT_TRUE(c.error());
  EXPECT_TRUE(c.error()->contains("History is resting")) << c.error()->toStdString();
  // The points of the earlier load outlive the failure, so the error stands beside them and
  // doesn't replace them.
  EXPECT_EQ(c.points().size(), 2);
  EXPECT_FALSE(c.loading());
}

TEST_F(LocationDataTest, AStartAfterTheEndIsRefusedWithoutARequestWhileAnEqualOneIsSent) {
  Controller c;
  c.setRangeStart(c.rangeEnd());
  load(c);
  // One request after one load: setting the start of the range sends nothing by itself.
  ASSERT_EQ(historyRequests(), 1);
  const auto sent = backend.requestsTo(QStringLiteral("/UserLocation/history")).last();
  EXPECT_EQ(sent.query.queryItemValue("from"), sent.query.queryItemValue("to"));
  EXPECT_FALSE(c.error());

  // One minute past the end. The check happens inside the load, so the count of requests stays at
  // one and the refusal shows as the error text.
  c.setRangeStart(c.rangeEnd().addSecs(60));
  load(c);
  EXPECT_EQ(historyRequests(), 1);
  EXPECT_EQ(c.error(), QStringLiteral("Start time must be before end time."));
  EXPECT_FALSE(c.loading());

  // The last day again: the error goes with the next load.
  clock.advance(Millis(5000));
  c.resetRange();
  // Resetting starts a load of its own, hence the second request without a call to load().
  ASSERT_TRUE(QTest::qWaitFor([&] { return historyRequests() == 2 && !c.loading(); }, 5000));
  EXPECT_FALSE(c.error());
  // The clock moved five seconds, so this holds only if the reset takes a fresh end instead of
  // reusing the old one.
  EXPECT_EQ(c.rangeEnd().toUTC(), clock.nowUtc());
}

TEST_F(LocationDataTest, MergingFollowsTheRangeTheIdsAndTheReportOrder) {
  // "b" and "c" share a time, so the cases can show where a point with an equal time goes.
  const QList<UserLocation> points = {location("a", -300), location("b", -200), location("c", -200), location("d", -100)};
  // The bounds are in local time while the points carry UTC; the comparison must be between
  // instants, not clock readings.
  const QDateTime start = now.addSecs(-400).toLocalTime(), end = now.toLocalTime();
  struct Case {
    const char* name;
    UserLocation point;
    bool added;
    QStringList order;
  };
  // Both bounds belong to the range: -400 and 0 get in, -401 and 1 don't. An id already in the
  // list moves only if its time asks for it, and a known id reported outside the range leaves the
  // old entry as it was. Empty ids don't match each other, so such points are added each time.
  const QList<Case> cases = {
      {"new id between", location("n", -250), true, {"a", "n", "b", "c", "d"}},
      {"equal time goes after its equals", location("n", -200), true, {"a", "b", "c", "n", "d"}},
      {"empty id is always appended", location("", -300), true, {"a", "", "b", "c", "d"}},
      {"same id replaces in place", location("b", -200, 1, 1), false, {"a", "b", "c", "d"}},
      {"same id with a later time moves", location("a", -50), false, {"b", "c", "d", "a"}},
      {"on the start bound", location("n", -400), true, {"n", "a", "b", "c", "d"}},
      {"on the end bound", location("n", 0), true, {"a", "b", "c", "d", "n"}},
      {"before the start", location("n", -401), false, {"a", "b", "c", "d"}},
      {"after the end", location("a", 1), false, {"a", "b", "c", "d"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Controller::MergeOutcome outcome = Controller::mergeHistory(points, k.point, start, end);
    // This flag tells a new point from a replacement, and the controller's total depends on that
    // difference.
    EXPECT_EQ(outcome.added, k.added);
    EXPECT_EQ(ids(outcome.points), k.order);
  }
  // The list of ids looks the same whether or not "b" was replaced, so the latitude has to prove
  // it.
  const auto replaced = Controller::mergeHistory(points, location("b", -200, 1, 1), start, end);
  EXPECT_EQ(replaced.points.at(1).latitude, 1);
}

TEST_F(LocationDataTest, LivePointsMoveTheLatestAndCountOnlyWhenAddedInsideTheRange) {
  serve({point("a", -300), point("b", -200)}, 10);
  Controller c;
  load(c);

  // The same id again: replaced, the count stays.
  c.receive(location("b", -200, 48, 11));
  EXPECT_EQ(c.points().size(), 2);
  EXPECT_EQ(c.totalCount(), 10);
  EXPECT_EQ(c.latestPoint()->latitude, 48);

  // A point reported after the range's end: the dot, not the path.
  c.setShowHeat(true);
  // Thirty seconds past the end of the range, so it is the newest known position but not a part of
  // the history.
  c.receive(location("late", 30, 40, 10));
  EXPECT_EQ(ids(c.points()), QStringList({"a", "b"}));
  EXPECT_EQ(c.totalCount(), 10);
  EXPECT_EQ(c.latestLocation()->id, "late");
  ASSERT_TRUE(c.buildPulseDot(Qt::blue));
  EXPECT_EQ(c.buildPulseDot(Qt::blue)->position, (GeoPoint{40, 10}));
  // The end marker stays on the last point of the path, "b" at its replaced position, while the
  // pulse dot has moved on to "late".
  EXPECT_EQ(c.buildMarkers().last().position, (GeoPoint{48, 11}));
  const auto visits = c.heatVisits();
  // One cell each for "a" at 52.5/13.4, "b" at 48/11 and the late point, which the heat includes
  // although the path leaves it out.
  ASSERT_EQ(visits.size(), 3);
  EXPECT_EQ(visits.last().position, (GeoPoint{40, 10}));
  EXPECT_EQ(visits.last().count, 1);
}

TEST_F(LocationDataTest, AnAddedPointRaisesTheCountToAtLeastThePointsAndAFirstOneSetsIt) {
  Controller c;
  // Before any answer the count is unknown; the first live point sets it.
  c.receive(location("x", -10));
  EXPECT_EQ(c.totalCount(), 1);
  // The server claims one point but sends two; the load takes its total as given.
  serve({point("a", -300), point("b", -200)}, 1);
  load(c);
  EXPECT_EQ(c.totalCount(), 1);
  c.receive(location("", -100));
  // Three and not four: the load replaced the list, so the live "x" from before it is gone.
  EXPECT_EQ(c.points().size(), 3);
  // One more than the server's total would be 2, less than the three points held, so the total is
  // raised to 3.
  EXPECT_EQ(c.totalCount(), 3);
}

TEST_F(LocationDataTest, ThisComputersOwnPositionIsAppendedFromTheTracker) {
  auto source = std::make_unique<OnePosition>();
  OnePosition* positions = source.get();
  UserLocationService::instance().setPositionSource(std::move(source));
  PositionFix fix;
  fix.latitude = 47.1;
  fix.longitude = 8.2;
  fix.timestampUtc = now.addSecs(-30);
  // Set through the raw pointer after the source was handed over; that works because the source
  // reads it when the tracker asks.
  positions->fix = fix;

  serve({point("a", -300)}, 1);
  Controller c;
  c.start();
  // Waits for the history first. A position arriving before the answer would be replaced by it,
  // and the total below wouldn't show 1 growing to 2.
  ASSERT_TRUE(QTest::qWaitFor([&] { return c.totalCount().has_value(); }, 5000));
  (void)runTask(LocationConsentGate::setEnabled(true));
  ASSERT_TRUE(runTask(UserLocationService::instance().syncFromServer(true)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return c.points().size() == 2; }, 5000));
  // The computer's own reports carry no id, so merging appends them instead of looking for an
  // entry to replace.
  EXPECT_TRUE(c.points().last().id.isEmpty());
  EXPECT_EQ(c.points().last().latitude, 47.1);
  EXPECT_EQ(c.totalCount(), 2);
  EXPECT_EQ(c.latestPoint()->longitude, 8.2);

  // A second page opens with the last own position as its latest point, unmerged.
  Controller second;
  second.start();
  // No events have run since start(), so the position must come from what the tracker already
  // remembers.
  ASSERT_TRUE(second.latestPoint());
  EXPECT_EQ(second.latestPoint()->latitude, 47.1);
  EXPECT_TRUE(second.points().isEmpty());
  second.dispose();
  c.dispose();
}

TEST_F(LocationDataTest, ThePathSplitsWhereReportsAreMoreThanThreeMinutesApart) {
  struct Case {
    const char* name;
    QList<qint64> seconds;
    int lines;       // halos, and as many core lines
    int connectors;
  };
  // Points a kilometre apart, one per entry.
  const QList<Case> cases = {
      {"180 s apart", {-180, 0}, 1, 0},
      {"181 s apart", {-181, 0}, 0, 1},
      {"three far apart", {-1000, -500, 0}, 0, 2},
      {"one point", {0}, 0, 0},
      {"two runs", {-700, -640, -300, -240}, 2, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    QJsonArray points;
    // Each step of 0.01 degrees of latitude is about 1.1 km, so no two points coincide and the
    // start and end markers can be told apart.
    for (int i = 0; i < k.seconds.size(); ++i) points.append(point(QString::number(i), k.seconds[i], 52 + i * 0.01, 13));
    serve(points);
    Controller c;
    load(c);
    const QColor primary(10, 20, 200);
    const QList<MapPolyline> lines = c.buildPolylines(primary);
    // Each run is drawn twice, as halo and as core, and each gap once: two runs and a connector
    // make 2 * 2 + 1 = 5 lines.
    ASSERT_EQ(lines.size(), 2 * k.lines + k.connectors);
    // Halos first, then the dotted connectors, then the core lines.
    for (int i = 0; i < lines.size(); ++i) {
      const MapPolyline& line = lines[i];
      if (i < k.lines) {
        EXPECT_EQ(line.width, 10);
        EXPECT_NEAR(line.color.alphaF(), 0.18, 0.01);
        EXPECT_FALSE(line.dotted);
      } else if (i < k.lines + k.connectors) {
        EXPECT_EQ(line.width, 3);
        EXPECT_TRUE(line.dotted);
        EXPECT_NEAR(line.color.alphaF(), 0.35, 0.01);
        // A connector spans just the gap, from the last point of one run to the first of the next.
        EXPECT_EQ(line.points.size(), 2);
      } else {
        EXPECT_EQ(line.width, 4);
        EXPECT_EQ(line.color, primary);
      }
    }
    const auto markers = c.buildMarkers();
    ASSERT_EQ(markers.size(), 2);
    EXPECT_EQ(markers[0].kind, MapEndpointKind::start);
    EXPECT_EQ(markers[0].size, 30);
    EXPECT_EQ(markers[0].color, QColor(0x22, 0xC5, 0x5E));
    EXPECT_EQ(markers[1].size, 34);
    EXPECT_EQ(markers[1].color, QColor(0xF5, 0x9E, 0x0B));
    // A single point still gets both markers, one on top of the other.
    EXPECT_EQ(markers[0].position == markers[1].position, k.seconds.size() == 1);
    c.setShowTrack(false);
    EXPECT_TRUE(c.buildPolylines(primary).isEmpty());
  }
}

TEST_F(LocationDataTest, HeatCellsCountRoundedPositionsAndShadeBySharesOfTheBusiest) {
  // 52.52001 and 52.52004 are about 3 m apart and round to one cell.
  serve({point("a", -300, 52.52001, 13.40004), point("b", -200, 52.52004, 13.40001), point("c", -100, 52.6, 13.5)});
  Controller c;
  load(c);
  // With the heat switched off there are no cells, although the points are loaded.
  EXPECT_TRUE(c.buildHeatMarkers().isEmpty());
  c.setShowHeat(true);
  c.receive(location("b", -200, 52.52004, 13.40001));  // also the latest point: one more visit
  const auto visits = c.heatVisits();
  ASSERT_EQ(visits.size(), 2);
  EXPECT_EQ(visits[0].position, (GeoPoint{52.52, 13.4}));
  // "a" and "b" share the cell, which gives two visits, and the latest point lies in it too and
  // adds the third.
  EXPECT_EQ(visits[0].count, 3);
  EXPECT_EQ(visits[1].count, 1);
  EXPECT_EQ(Controller::heatKey(52.52001, 13.40004), "52.52|13.4");
  // Four decimals make a cell: 10.123456 rounds up to 10.1235, and 179.99996 becomes 180, written
  // without trailing zeros.
  EXPECT_EQ(Controller::heatKey(10.123456, 179.99996), "10.1235|180");

  const auto cells = c.buildHeatMarkers();
  ASSERT_EQ(cells.size(), 2);
  EXPECT_EQ(cells[0].size, 210);
  EXPECT_NEAR(cells[0].centreAlpha, 0.9, 1e-9);
  EXPECT_EQ(cells[0].color, QColor(0xDC, 0x26, 0x26));
  EXPECT_EQ(cells[0].count, 3);
  // One visit against the busiest cell's three is a share of a third, which gives 130 where the
  // full share gives 210.
  EXPECT_NEAR(cells[1].size, 130, 1e-9);

  // Shares outside 0 to 1 are clamped, so -2 looks like 0 and 7 like 1. Halfway, each channel is
  // the mean of the two ends: red (34 + 220) / 2 = 127, green (197 + 38) / 2 = 117.5, rounded to
  // 118, blue (94 + 38) / 2 = 66.
  const struct {
    double ratio;
    QColor colour;
  } shades[] = {{0, QColor(0x22, 0xC5, 0x5E)}, {1, QColor(0xDC, 0x26, 0x26)}, {-2, QColor(0x22, 0xC5, 0x5E)},
                {7, QColor(0xDC, 0x26, 0x26)}, {0.5, QColor(0x7F, 0x76, 0x42)}};
  for (const auto& s : shades) EXPECT_EQ(Controller::heatColor(s.ratio), s.colour) << s.ratio;
}

TEST_F(LocationDataTest, TheDisplayNameIsTheFirstOfNamesUserNameMailAndId) {
  // Takes optionals, so the cases can tell a missing field from a blank one; both must be passed
  // over.
  const auto profile = [](std::optional<QString> first, std::optional<QString> last, std::optional<QString> user,
                          std::optional<QString> mail) {
    UserProfile p;
    p.firstName = first;
    p.lastName = last;
    p.userName = user;
    p.email = mail;
    return p;
  };
  const struct {
    UserProfile profile;
    const char* name;
  } cases[] = {
      {profile(" Ada ", " Lovelace ", "ada", "a@x"), "Ada Lovelace"},
      {profile(std::nullopt, "Lovelace", "ada", "a@x"), "Lovelace"},
      {profile(" ", "", " ada ", "a@x"), "ada"},
      {profile(std::nullopt, std::nullopt, "  ", " a@x "), "a@x"},
      {profile(std::nullopt, std::nullopt, std::nullopt, std::nullopt), "u1"},
  };
  for (const auto& k : cases) EXPECT_EQ(Controller::resolveDisplayName(k.profile, "u1"), k.name);

  Controller c;
  c.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return c.displayName().has_value(); }, 5000));
  EXPECT_EQ(*c.displayName(), "Ada Lovelace");
  EXPECT_EQ(backend.requestsTo(QStringLiteral("/User/get")).last().query.queryItemValue("userId"), "u1");
  c.dispose();
}

TEST_F(LocationDataTest, TheCameraWaitsForTheMapAndMovesOnceToTheLatestAtZoomThirteen) {
  Controller c;
  // The history is empty here, so the controller has no point yet and falls back to the wide view.
  load(c);
  EXPECT_EQ(c.initialCenter(), (GeoPoint{20, 0}));
  EXPECT_EQ(c.initialZoom(), 2);
  QSignalSpy moves(c.map(), &MapController::cameraChanged);

  // Nothing moves before the map is ready.
  c.receive(location("a", -10, 48.1, 11.5));
  QCoreApplication::processEvents();
  EXPECT_EQ(moves.size(), 0);
  // The starting view already follows the new point, so a map created from now on opens close to
  // it even though no move was made.
  EXPECT_EQ(c.initialZoom(), 13);

  c.onMapReady();
  EXPECT_TRUE(c.movePending());
  // A second request while one is pending adds no move; the step reads the newest point.
  c.receive(location("b", -5, 48.2, 11.6));
  // The move is put off to the event loop; that is what lets several requests in one turn end in a
  // single move to the newest point.
  EXPECT_EQ(moves.size(), 0);
  QCoreApplication::processEvents();
  ASSERT_EQ(moves.size(), 1);
  EXPECT_FALSE(c.movePending());
  EXPECT_EQ(c.map()->center(), (GeoPoint{48.2, 11.6}));
  EXPECT_EQ(c.map()->zoom(), 13);

  // Already there: no move. A closer zoom of the user's stays.
  c.updateCameraToLatest();
  QCoreApplication::processEvents();
  EXPECT_EQ(moves.size(), 1);
  // This move stands for the user's own. The zoom of 13 is a lower limit, so 16 is kept and only
  // the centre returns to the point.
  c.map()->move({1, 1}, 16);
  c.updateCameraToLatest();
  QCoreApplication::processEvents();
  EXPECT_EQ(c.map()->center(), (GeoPoint{48.2, 11.6}));
  EXPECT_EQ(c.map()->zoom(), 16);

  // Switching to full screen waits for the new map to report ready.
  const int before = int(moves.size());
  // The return value says whether the mode changed, so asking for the same mode again gives false.
  EXPECT_TRUE(c.toggleFullscreen(true));
  EXPECT_FALSE(c.toggleFullscreen(true));
  EXPECT_FALSE(c.mapReady());
  c.map()->move({0, 0}, 3);
  QCoreApplication::processEvents();
  // The one signal is the move made just above; the controller adds none while the new map hasn't
  // reported ready.
  EXPECT_EQ(moves.size(), before + 1);
  c.onMapReady();
  QCoreApplication::processEvents();
  EXPECT_EQ(c.map()->center(), (GeoPoint{48.2, 11.6}));
  // The new map stood at zoom 3, below the limit, and is brought up to 13.
  EXPECT_EQ(c.map()->zoom(), 13);
}

class LocationStreamTest : public LocationDataTest {
protected:
  // Exists from construction on, so the hub's answers are in place before SetUp and the
  // controllers run.
  FakeHub hub{backend, QStringLiteral("/SignalRConnectionHub")};
};

TEST_F(LocationStreamTest, PushedPointsOfTheAccountMergeAndOtherUsersAreDropped) {
  serve({point("a", -300)}, 1);
  Controller c;
  c.start();
  ASSERT_TRUE(hub.waitForHandshakes(1));
  // Waits for the total as well as the connection: a history answer arriving after the pushed
  // points would replace them.
  ASSERT_TRUE(QTest::qWaitFor([&] { return c.stream() && c.stream()->isConnected() && c.totalCount(); }, 5000));

  hub.sendEvent("userLocationUpdated", QJsonArray{point("b", -200)});
  hub.sendEvent("userLocationUpdated", QJsonArray{QString::fromUtf8(QJsonDocument(point("c", -100)).toJson())});
  hub.sendEvent("userLocationUpdated", QJsonArray{point("x", -50, 1, 1, "someone-else")});
  // A point without a user id is accepted as the account's own; only a different id, as in the
  // event before, gets a point dropped.
  hub.sendEvent("userLocationUpdated", QJsonArray{point("d", -40, 2, 2, QString())});
  ASSERT_TRUE(QTest::qWaitFor([&] { return c.points().size() == 4; }, 5000));
  QTest::qWait(50);
  EXPECT_EQ(ids(c.points()), QStringList({"a", "b", "c", "d"}));
  // The history's total of 1 and three added points; the dropped one isn't counted.
  EXPECT_EQ(c.totalCount(), 4);
  EXPECT_EQ(c.latestPoint()->id, "d");

  c.dispose();
  hub.sendEvent("userLocationUpdated", QJsonArray{point("e", -30)});
  QTest::qWait(100);
  EXPECT_EQ(c.points().size(), 4);
  ASSERT_TRUE(QTest::qWaitFor([&] { return hub.openConnections() == 0; }, 5000));
}

TEST_F(LocationStreamTest, APageClosedWhileConnectingTakesNothingAndLeavesNoConnection) {
  Controller c;
  c.start();
  // Closed in the same turn as the start, before the event loop could carry the connection any
  // further.
  c.dispose();
  hub.sendEvent("userLocationUpdated", QJsonArray{point("b", -200)});
  QTest::qWait(300);
  EXPECT_TRUE(c.points().isEmpty());
  EXPECT_FALSE(c.latestPoint());
  EXPECT_EQ(hub.openConnections(), 0);

  // Closed during the handshake itself.
  Controller d;
  d.start();
  // The negotiation has been requested but the connection needn't be up yet, so the closing falls
  // in the middle of connecting.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !hub.negotiations().isEmpty(); }, 5000));
  d.dispose();
  QTest::qWait(300);
  hub.sendEvent("userLocationUpdated", QJsonArray{point("b", -200)});
  QTest::qWait(100);
  EXPECT_FALSE(d.latestPoint());
  // A connection may still come up after this closing, so the test waits for the number to fall to
  // zero instead of reading it once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return hub.openConnections() == 0; }, 5000));
}

}  // namespace
