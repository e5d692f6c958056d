// The cameras screen's state on the TLS fake backend, a real preferences
// file and the fake clock: the cache, the load and its failures, the local
// pass on test webcams, edit and delete.

#include "cameras_world.h"

#include "core/shared/services/app_data_cache.h"
#include "features/cameras/presentation/controller/local_cameras.h"
#include "l10n/keys/cameras.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTimeZone>

namespace {

QJsonObject cachedEntry(const QString& userId) {
  const auto stored = runTask(AppDataCache::instance().readJson(CamerasScreenState::cacheKey(userId)));
  return stored && *stored ? **stored : QJsonObject();
}

}  // namespace

TEST_F(CamerasWorld, TheCachedListShowsWithoutTheSpinnerAndTheAnswerReplacesIt) {
  ASSERT_TRUE(runTask(AppDataCache::instance().writeJson(
                          CamerasScreenState::cacheKey("u1"),
                          QJsonObject{{"items", QJsonArray{camera("old", "Old porch"),
                                                           webcam("l9", "Other desk", "v9", "USB", "pc-2")}}}))
                  .value_or(false));
  QJsonObject fresh = camera("c2", "Gate", "iot");
  fresh.insert("hostDeviceId", "h");
  fresh.insert("streamToken", "secret");
  fresh.insert("createdDate", "2026-01-02T03:04:05.000Z");
  backend.on("GET", "/cameras", listReply({fresh}).after(Millis(1000)));
  state = std::make_unique<CamerasScreenState>(webcams({}));
  state->start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ids(state->items()) == QStringList{"old"}; }, 5000))
      << "a cached webcam is never shown from the cache";
  EXPECT_TRUE(state->loading());
  EXPECT_FALSE(state->showsSpinner());
  ASSERT_TRUE(backend.waitForRequest("/cameras"));
  clock.advance(Millis(1000));
  waitLoaded();
  EXPECT_EQ(ids(state->items()), QStringList{"c2"});
  EXPECT_EQ(backend.requestsTo("/cameras").last().query.queryItemValue("userId"), "u1");

  const QJsonArray items = cachedEntry("u1").value("items").toArray();
  ASSERT_EQ(items.size(), 1);
  const QJsonObject entry = items.first().toObject();
  const QStringList members = {"cameraId", "name", "cameraType", "deviceId", "deviceLabel", "localIndex", "localVendor",
                               "localModel", "ip", "username", "streamType", "wifiSSID", "localIP", "macAddress",
                               "frameworkVersion", "isActive", "isAlive", "streamUrl", "certSha256", "createdDate",
                               "modifiedDate"};
  QStringList keys = entry.keys();
  QStringList expected = members;
  keys.sort();
  expected.sort();
  EXPECT_EQ(keys, expected) << "every member, and no host or token";
  EXPECT_EQ(entry.value("cameraType"), "iot");
  EXPECT_TRUE(entry.value("deviceId").isNull());
  EXPECT_TRUE(entry.value("modifiedDate").isNull());
  EXPECT_EQ(CameraItem::fromMap(entry).createdDate, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc()));
}

TEST_F(CamerasWorld, WithoutAUserIdNoCacheIsReadOrWrittenAndTheListIsStillAsked) {
  signIn("");
  ASSERT_TRUE(runTask(AppDataCache::instance().writeJson(CamerasScreenState::cacheKey(""),
                                                         QJsonObject{{"items", QJsonArray{camera("stale", "S")}}}))
                  .value_or(false));
  backend.on("GET", "/cameras", listReply({camera("c1", "Porch")}).after(Millis(500)));
  state = std::make_unique<CamerasScreenState>(webcams({}));
  state->start();
  const std::optional<RecordedRequest> list = backend.waitForRequest("/cameras");
  ASSERT_TRUE(list);
  EXPECT_TRUE(state->items().isEmpty()) << "nothing read from the cache";
  EXPECT_TRUE(list->query.hasQueryItem("userId"));
  EXPECT_EQ(list->query.queryItemValue("userId"), "");
  clock.advance(Millis(500));
  waitLoaded();
  EXPECT_EQ(ids(state->items()), QStringList{"c1"});
  EXPECT_EQ(ids({CameraItem::fromMap(cachedEntry("").value("items").toArray().first().toObject())}),
            QStringList{"stale"})
      << "nothing written either";
}

TEST_F(CamerasWorld, FailuresGiveTheirTextAndEndTheLoading) {
  struct Case {
    const char* name;
    FakeReply reply;
    Millis wait;
    QString text;
  };
  const std::vector<Case> cases = {
      {"no answer", FakeReply::never(), Millis(13000), texts().text(tx::camerasNetworkNotConnected)},
      {"server error", FakeReply::json(QJsonObject{{"success", false}, {"message", "boom"}}, 500), Millis(0),
       texts().text(tx::camerasFailedToLoad)},
      {"not a list", FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"cameras", "x"}}}}),
       Millis(0), texts().text(tx::camerasFailedToLoad)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    snacks.shown.clear();
    backend.on("GET", "/cameras", c.reply);
    state = std::make_unique<CamerasScreenState>(webcams({}));
    state->start();
    ASSERT_TRUE(backend.waitForRequest("/cameras"));
    clock.advance(c.wait);
    waitLoaded();
    EXPECT_FALSE(state->loading());
    EXPECT_TRUE(snacks.texts().contains(c.text)) << snacks.texts().join(" | ").toStdString();
    clock.advance(Millis(7000));
    backend.clearLog();
  }
}

TEST_F(CamerasWorld, ACacheEntryOfTheWrongShapeShowsNothingAndFailsNothing) {
  const std::vector<QJsonObject> entries = {
      {{"items", "x"}}, {{"items", QJsonArray{1, "a", QJsonValue::Null}}}, {{"cameras", QJsonArray{camera("c", "C")}}}};
  for (const QJsonObject& e : entries) {
    SCOPED_TRACE(QJsonDocument(e).toJson(QJsonDocument::Compact).toStdString());
    ASSERT_TRUE(runTask(AppDataCache::instance().writeJson(CamerasScreenState::cacheKey("u1"), e)).value_or(false));
    backend.on("GET", "/cameras", listReply({}).after(Millis(300)));
    state = std::make_unique<CamerasScreenState>(webcams({}));
    state->start();
    ASSERT_TRUE(backend.waitForRequest("/cameras"));
    EXPECT_TRUE(state->items().isEmpty());
    EXPECT_TRUE(state->showsSpinner());
    clock.advance(Millis(300));
    waitLoaded();
    EXPECT_TRUE(snacks.texts().isEmpty()) << snacks.texts().join(" | ").toStdString();
    backend.clearLog();
  }
}

TEST_F(CamerasWorld, TwoLoadsAtOnceListEachCameraOnceAndADeleteReachesTheNextCacheWrite) {
  backend.on("GET", "/cameras",
             listReply({camera("c1", "Porch"), camera("c2", "Gate"), webcam("r1", "Desk cam", "v0", "USB", "pc-2")})
                 .after(Millis(200)));
  state = std::make_unique<CamerasScreenState>(webcams({}));
  state->start();
  fireAndForget(state->load(), "test.load");
  ASSERT_TRUE(driveUntil(clock, [&] { return backend.requests().size() >= 2 && !state->loading(); }));
  waitLoaded();
  EXPECT_EQ(ids(state->items()), (QStringList{"c1", "c2", "r1"}));
  EXPECT_TRUE(state->isRemoteTile(state->items().last()));

  backend.on("DELETE", "/cameras/delete", okReply());
  ASSERT_TRUE(runTask(state->deleteCamera(state->items().first())).value_or(false));
  EXPECT_EQ(backend.requestsTo("/cameras/delete").last().query.queryItemValue("cameraId"), "c1");
  EXPECT_EQ(ids(state->items()), (QStringList{"c2", "r1"})) << "gone at once, before a reload";
  EXPECT_EQ(snacks.lastText(), texts().text(tx::camerasCameraDeleted));
  backend.on("GET", "/cameras", listReply({camera("c2", "Gate"), webcam("r1", "Desk cam", "v0", "USB", "pc-2")}));
  runTask(state->load());
  waitLoaded();
  QStringList cached;
  for (const QJsonValue& v : cachedEntry("u1").value("items").toArray()) cached << v.toObject().value("cameraId").toString();
  EXPECT_EQ(cached, (QStringList{"c2", "r1"}));
}

TEST_F(CamerasWorld, TheLocalPassSortsOwnRemoteAndLabelledRecords) {
  // Own by host, remote though its label matches, own by label without a
  // host (taking the webcam's id), own by host but absent here.
  backend.on("GET", "/cameras",
             listReply({webcam("own", "Laptop", "cam-a", "Integrated Camera", "pc-1"),
                        webcam("theirs", "Their laptop", "dev-x", "Integrated Camera", "pc-2"),
                        webcam("old", "usb", "", "", ""), webcam("gone", "Gone", "cam-z", "Nothing", "pc-1")}));
  startState({{"cam-a", "Integrated Camera", 0xffff0000u}, {"cam-b", "USB", 0xff00ff00u}});
  EXPECT_EQ(state->currentDeviceId(), "pc-1");
  EXPECT_EQ(ids(state->localCameras()), (QStringList{"own", "old"}));
  EXPECT_EQ(ids(state->items()), QStringList{"theirs"});
  EXPECT_TRUE(state->isRemoteTile(state->items().first()));
  EXPECT_EQ(state->localCameras().last().localDeviceId, "cam-b");
  EXPECT_EQ(opened, (QStringList{"cam-a", "cam-b"})) << "the remote webcam is never opened here";
  ASSERT_TRUE(driveUntil(clock, [&] {
    auto* feed = state->feedFor("cam-b");
    return feed && feed->renderer()->framesRendered() > 0;
  }));
  EXPECT_EQ(state->openFeedCount(), 2);
}

TEST_F(CamerasWorld, AWebcamThatFailsToOpenIsHiddenAndTheOthersPlayEvenAfterAReload) {
  backend.on("GET", "/cameras",
             listReply({webcam("w1", "Broken", "bad", "Broken", "pc-1"), webcam("w2", "Green", "g", "Green", "pc-1"),
                        webcam("w3", "Blue", "b", "Blue", "pc-1")}));
  const QList<TestWebcam> cams = {{"bad", "Broken", std::nullopt}, {"g", "Green", 0xff00ff00u}, {"b", "Blue", 0xff0000ffu}};
  startState(cams);
  EXPECT_EQ(ids(state->localCameras()), (QStringList{"w2", "w3"}));
  EXPECT_TRUE(state->hiddenCameraIds().contains("w1"));
  EXPECT_TRUE(state->feedFor("g") && state->feedFor("g")->hasStream());
  EXPECT_TRUE(state->feedFor("b") && state->feedFor("b")->hasStream());
  runTask(state->load());
  waitLoaded();
  EXPECT_EQ(ids(state->localCameras()), (QStringList{"w2", "w3"})) << "hidden for the state's life";
  EXPECT_EQ(opened, (QStringList{"bad", "g", "b"})) << "open webcams are not opened again";

  // No webcam detected at all: the saved records with a device id stay and are tried.
  opened.clear();
  state = std::make_unique<CamerasScreenState>(webcams({}));
  state->start();
  waitLoaded();
  EXPECT_TRUE(state->localCameras().isEmpty());
  EXPECT_EQ(opened, (QStringList{"bad", "g", "b"}));
}

TEST_F(CamerasWorld, DeleteReleasesTheWebcamAndClearsBothIdSets) {
  backend.on("GET", "/cameras", listReply({camera("c1", "Porch"), webcam("w2", "Green", "g", "Green", "pc-1")}));
  startState({{"g", "Green", 0xff00ff00u}});
  state->markCameraUnavailable("c1", false);
  EXPECT_TRUE(state->unavailableCameraIds().contains("c1"));
  WebRtcCaptureTrack* track = state->feedFor("g")->track();
  QPointer<WebRtcCaptureTrack> watched(track);
  ASSERT_TRUE(watched && !watched->stopped());

  backend.on("DELETE", "/cameras/delete", FakeReply::json(QJsonObject{{"success", false}}, 500));
  EXPECT_FALSE(runTask(state->deleteCamera(state->localCameras().first())).value_or(true));
  EXPECT_EQ(snacks.lastText(), texts().text(tx::camerasDeleteFailed));
  EXPECT_EQ(state->openFeedCount(), 1) << "a failed delete keeps the card and its stream";

  backend.on("DELETE", "/cameras/delete", okReply());
  EXPECT_TRUE(runTask(state->deleteCamera(state->localCameras().first())).value_or(false));
  EXPECT_EQ(state->openFeedCount(), 0);
  EXPECT_TRUE(state->localCameras().isEmpty());
  EXPECT_TRUE(runTask(state->deleteCamera(state->items().first())).value_or(false));
  EXPECT_TRUE(state->unavailableCameraIds().isEmpty());
  EXPECT_TRUE(state->allCameras().isEmpty());
}

TEST_F(CamerasWorld, EditSendsOnlyWhatTheKindAndTheFieldsGive) {
  struct Case {
    QJsonObject record;
    CameraEditFields fields;
    QByteArray body;
  };
  QJsonObject ip = camera("c1", "Porch");
  ip.insert("ip", "10.0.0.5");
  const std::vector<Case> cases = {
      {ip, {" Front ", " 10.0.0.9 ", "", "", "HLS"}, R"({"name":"Front","ip":"10.0.0.9","streamType":"HLS"})"},
      {ip, {"Front", "", " admin ", "s3cret", "RTSP"},
       R"({"name":"Front","username":"admin","password":"s3cret","streamType":"RTSP"})"},
      {camera("c1", "Gate", "iot"), {"Gate 2", "ignored", "ignored", "", "HLS"}, R"({"name":"Gate 2"})"},
      {webcam("c1", "Desk", "g", "Green", "pc-1"), {"Desk 2", "", "", "", "RTSP"}, R"({"name":"Desk 2"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.toStdString());
    QJsonObject answer = c.record;
    answer.insert("name", "Renamed");
    backend.on("GET", "/cameras", listReply({c.record}));
    backend.on("PUT", "/cameras/update", okReply(answer));
    startState();
    // The load's other reads may still be on their way; only the update counts.
    backend.clearLog();
    ASSERT_TRUE(runTask(state->saveEdit(CameraItem::fromMap(c.record), c.fields)).value_or(false));
    const std::optional<RecordedRequest> sent = backend.waitForRequest("/cameras/update");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->method, "PUT");
    EXPECT_EQ(sent->body, c.body);
    EXPECT_EQ(sent->query.queryItemValue("cameraId"), "c1");
    if (!state->items().isEmpty()) {
      EXPECT_EQ(state->items().first().name, "Renamed");
    }
  }
  backend.on("PUT", "/cameras/update", FakeReply::json(QJsonObject{{"success", false}}, 500));
  EXPECT_FALSE(runTask(state->saveEdit(CameraItem::fromMap(ip), {"X"})).value_or(true));
  EXPECT_EQ(snacks.lastText(), texts().text(tx::camerasUpdateFailed));
}

TEST_F(CamerasWorld, WithoutASessionTheScreenGivesWayToSignIn) {
  runTask(AuthStorage::clear());
  state = std::make_unique<CamerasScreenState>(webcams({}));
  QSignalSpy spy(state.get(), &CamerasScreenState::signInNeeded);
  state->start();
  ASSERT_TRUE(driveUntil(clock, [&] { return spy.count() == 1; }));
  EXPECT_TRUE(backend.requestsTo("/cameras").isEmpty());
}
