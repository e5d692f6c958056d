/*
 * Checks how camera records are read from JSON maps, and how the camera service turns calls into
 * HTTP requests and their answers back into records. The CameraRecord tests need no backend: they
 * hand maps to CameraItem and compare fields. The CameraRegistry tests sign in as u1, give the
 * fake backend what replies they need, run the service's coroutine to its end and then read the
 * recorded requests, so a reply has to be in place before the call that takes it. Bodies are
 * compared as exact text, which makes key order part of the check.
 */
#include "support/test_world.h"

#include "core/services/cameras/camera_item.h"
#include "core/services/cameras/cameras_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

namespace {

// Compact text of a map, streamed into the checks so that a failing table row names itself.
std::string showMap(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(); }

// A kind named by the map comes first, lower-cased; failing that, a device token makes the camera
// iot; failing that, it is ip. Null counts as absent, so a null DeviceToken falls through to ip,
// while an empty one still makes iot. CameraType beats type when both are there. "Network" reads
// as ip, and the number 7 as the text 7.
TEST(CameraRecord, KindsSettleByTheThreeSteps) {
  struct Case {
    QJsonObject map;
    QString kind;
    // Expected answers of isLocal, isNetwork, isIp and isHardware, filled by position. Network
    // holds for every row but the local one, even for a kind like doorbell that has no predicate
    // here.
    bool local, network, ip, hardware;
  };
  const std::vector<Case> cases = {
      {{}, "ip", false, true, true, false},
      {{{"type", "Network"}}, "ip", false, true, true, false},
      {{{"cameraType", "LOCAL"}}, "local", true, false, false, false},
      {{{"deviceToken", "t"}}, "iot", false, true, false, true},
      {{{"DeviceToken", QJsonValue::Null}}, "ip", false, true, true, false},
      {{{"DeviceToken", ""}}, "iot", false, true, false, true},
      {{{"CameraType", "IoT"}, {"type", "local"}}, "iot", false, true, false, true},
      {{{"cameraType", QJsonValue::Null}, {"type", "Doorbell"}}, "doorbell", false, true, false, false},
      {{{"type", 7}}, "7", false, true, false, false},
  };
  for (const Case& c : cases) {
    const CameraItem item = CameraItem::fromMap(c.map);
    EXPECT_EQ(item.type, c.kind) << showMap(c.map);
    EXPECT_EQ(item.isLocal(), c.local) << showMap(c.map);
    EXPECT_EQ(item.isNetwork(), c.network) << showMap(c.map);
    EXPECT_EQ(item.isIp(), c.ip) << showMap(c.map);
    EXPECT_EQ(item.isHardware(), c.hardware) << showMap(c.map);
  }
}

// Compares records rather than single fields, so that a value made up from nothing would show. The
// kind is set by hand because fromMap settles on ip when it has no key to go by.
TEST(CameraRecord, AnEmptyObjectIsAnEmptyNetworkCamera) {
  CameraItem expected;
  expected.type = "ip";
  EXPECT_EQ(CameraItem::fromMap({}), expected);
}

// Several spellings can feed one field. The first that is present and not null wins, so the null
// username gives way to Username, and cameraId beats id. Numbers become text: 42 reads as "42".
TEST(CameraRecord, KeysAreTriedInOrderAndValuesReadAsText) {
  const CameraItem c = CameraItem::fromMap({{"cameraId", 42},
                                            {"id", "other"},
                                            {"Name", "Porch"},
                                            {"deviceId", "/dev/video0"},
                                            {"deviceLabel", "Integrated"},
                                            {"hostDeviceId", "host-1"},
                                            {"HostDeviceName", "Desk"},
                                            {"Ip", "10.0.0.5"},
                                            {"username", QJsonValue::Null},
                                            {"Username", "admin"},
                                            {"tlsFingerprint", "AB:CD"},
                                            {"frameworkVersion", 3}});
  EXPECT_EQ(c.id, "42");
  EXPECT_EQ(c.name, "Porch");
  EXPECT_EQ(c.localDeviceId, "/dev/video0");
  EXPECT_EQ(c.localLabel, "Integrated");
  EXPECT_EQ(c.hostDeviceId, "host-1");
  EXPECT_EQ(c.hostDeviceName, "Desk");
  EXPECT_EQ(c.ip, "10.0.0.5");
  EXPECT_EQ(c.username, "admin");
  EXPECT_EQ(c.certSha256, "AB:CD");
  EXPECT_EQ(c.frameworkVersion, "3");
  EXPECT_EQ(c.streamType, std::nullopt);
  // The order of preference belongs to the reader, not to the map: tlsFingerprint is written first
  // here, yet certSha256 wins.
  EXPECT_EQ(CameraItem::fromMap({{"tlsFingerprint", "late"}, {"certSha256", "first"}}).certSha256, "first");
  EXPECT_EQ(CameraItem::fromMap({{"Id", "x"}, {"CameraId", "y"}}).id, "y");
}

// Text "true" and the number 1 both read as false. A null isActive passes the question on to
// IsActive, but a false one settles it, so false next to a true IsActive stays false.
TEST(CameraRecord, OnlyTheBooleanTrueCounts) {
  const std::vector<std::pair<QJsonObject, bool>> cases = {
      {{{"isActive", "true"}}, false}, {{{"isActive", 1}}, false},  {{{"IsActive", true}}, true},
      {{{"isActive", QJsonValue::Null}, {"IsActive", true}}, true}, {{{"isActive", false}, {"IsActive", true}}, false},
  };
  for (const auto& [map, active] : cases) EXPECT_EQ(CameraItem::fromMap(map).isActive, active) << showMap(map);
  EXPECT_TRUE(CameraItem::fromMap({{"IsAlive", true}}).isAlive);
  EXPECT_FALSE(CameraItem::fromMap({{"isAlive", "true"}}).isAlive);
}

// Text and whole numbers both work, and negatives are kept. Fractions, hexadecimal text and
// booleans give no index rather than 0, which would be a valid position. Null again passes on to
// the second spelling.
TEST(CameraRecord, PositionsParseAsDecimalIntegers) {
  const std::vector<std::pair<QJsonObject, std::optional<qint64>>> cases = {
      {{{"localIndex", "2"}}, 2},          {{{"LocalIndex", 3}}, 3},
      {{{"localIndex", "two"}}, std::nullopt}, {{{"localIndex", 2.5}}, std::nullopt},
      {{{"localIndex", "0x1"}}, std::nullopt}, {{{"localIndex", true}}, std::nullopt},
      {{{"localIndex", QJsonValue::Null}, {"LocalIndex", "-1"}}, -1}, {{}, std::nullopt},
  };
  for (const auto& [map, index] : cases) EXPECT_EQ(CameraItem::fromMap(map).localIndex, index) << showMap(map);
}

TEST(CameraRecord, DatesKeepTheirOffsetAndABadOneReadsNone) {
  const CameraItem c = CameraItem::fromMap(
      {{"createdDate", "2026-03-01T10:15:30+02:00"}, {"ModifiedDate", "yesterday"}, {"name", "Garden"}});
  ASSERT_TRUE(c.createdDate.has_value());
  // QDateTime compares instants, not offsets, so the offset needs its own check: two hours are
  // 7200 seconds, and 10:15:30 at +02:00 is 08:15:30 UTC.
  EXPECT_EQ(c.createdDate->offsetFromUtc(), 7200);
  EXPECT_EQ(c.createdDate->toUTC(), QDateTime(QDate(2026, 3, 1), QTime(8, 15, 30), Qt::UTC));
  // An unreadable date costs only its own field; the rest of the record is still read.
  EXPECT_EQ(c.modifiedDate, std::nullopt);
  EXPECT_EQ(c.name, "Garden");
}

// The id is the device id behind the prefix "local_". A fresh webcam is neither active nor alive
// and has no host yet, and a vendor left out stays absent instead of becoming empty text.
TEST(CameraRecord, ALocalWebcamIsNamedByItsDevice) {
  const CameraItem c = CameraItem::local("/dev/video2", "USB Cam", 1, "USB Cam", QStringLiteral("System"), QStringLiteral("USB Cam"));
  EXPECT_EQ(c.id, "local_/dev/video2");
  EXPECT_EQ(c.type, "local");
  EXPECT_TRUE(c.isLocal());
  EXPECT_EQ(c.localDeviceId, "/dev/video2");
  EXPECT_EQ(c.localLabel, "USB Cam");
  EXPECT_EQ(c.localIndex, 1);
  EXPECT_EQ(c.localVendor, "System");
  EXPECT_EQ(c.localModel, "USB Cam");
  EXPECT_FALSE(c.isActive || c.isAlive);
  EXPECT_EQ(c.hostDeviceId, std::nullopt);
  EXPECT_EQ(CameraItem::local("d", "", 0, "Camera 1").localVendor, std::nullopt);
}

// Fixture for the service calls: each test starts signed in as u1, so requests carry that user's
// bearer token.
class CameraRegistry : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn("u1");
  }
  // Wraps a value in the success envelope; the service reads its records from the "data" part.
  static FakeReply data(const QJsonValue& d) { return FakeReply::json(QJsonObject{{"success", true}, {"data", d}}); }
  // Drives a task to its end and unwraps its value. An exception thrown inside the task comes out
  // here, which the EXPECT_THROW checks rely on. Calls checked only for finishing, such as
  // deleteCamera, go to runTask directly.
  template <typename T>
  T run(QCoro::Task<T> task) {
    return runTask(std::move(task), Millis(10000)).value();
  }
};

// An entry without any key is kept as a record with an empty id, so the result has as many records
// as the answer has entries. An empty "cameras" still beats a filled "Cameras", and an unknown key
// gives an empty list, not an error.
TEST_F(CameraRegistry, ListReadsEveryEntryOfEitherKey) {
  const std::vector<std::pair<QJsonObject, QStringList>> cases = {
      {{{"cameras", QJsonArray{QJsonObject{{"id", "a"}}, QJsonObject{{"cameraId", "b"}}, QJsonObject{}}}}, {"a", "b", ""}},
      {{{"Cameras", QJsonArray{QJsonObject{{"Id", 7}}}}}, {"7"}},
      {{{"cameras", QJsonArray{}}, {"Cameras", QJsonArray{QJsonObject{{"id", "x"}}}}}, {}},
      {{{"items", QJsonArray{QJsonObject{{"id", "x"}}}}}, {}},
      {{}, {}},
  };
  for (const auto& [answer, ids] : cases) {
    backend.enqueue("GET", "/cameras", data(answer));
    QStringList got;
    for (const CameraItem& c : run(CamerasService::list("u1"))) got << c.id;
    EXPECT_EQ(got, ids) << showMap(answer);
  }
  const auto asked = backend.requestsTo("/cameras");
  // Stops the test here when nothing was asked, since last() must not be called on an empty list.
  ASSERT_FALSE(asked.isEmpty());
  EXPECT_EQ(asked.last().method, "GET");
  EXPECT_EQ(asked.last().query.toString(), "userId=u1");
  EXPECT_EQ(asked.last().header("Authorization"), "Bearer access-1");
}

// A missing list is fine, but a list of the wrong type is not. One bad entry, here the text "b"
// after a good object, fails the whole call instead of being dropped.
TEST_F(CameraRegistry, AListOfTheWrongShapeFailsTheCall) {
  for (const QJsonObject& answer : {QJsonObject{{"cameras", QJsonObject{{"id", "a"}}}},
                                    QJsonObject{{"cameras", QJsonArray{QJsonObject{{"id", "a"}}, "b"}}},
                                    QJsonObject{{"Cameras", "none"}}}) {
    backend.enqueue("GET", "/cameras", data(answer));
    EXPECT_THROW(run(CamerasService::list("u1")), ApiException) << showMap(answer);
  }
}

TEST_F(CameraRegistry, ServerErrorsReachTheCaller) {
  backend.on("GET", "/cameras",
             FakeReply::json(QJsonObject{{"success", false}, {"message", "Nope"}, {"code", "CAM_1"}}, 500));
  backend.on("DELETE", "/cameras/delete", FakeReply::json(QJsonObject{{"success", false}, {"message", "Gone"}}, 404));
  try {
    run(CamerasService::list("u1"));
    // Reached only when the call did not throw; without it a list that succeeds would pass
    // unnoticed.
    FAIL() << "the list did not fail";
  } catch (const ApiException& e) {
    EXPECT_EQ(e.status(), 500);
    EXPECT_EQ(e.message(), "Nope");
    EXPECT_EQ(e.code(), "CAM_1");
  }
  EXPECT_THROW(runTask(CamerasService::deleteCamera("u1", "c1"), Millis(10000)), ApiException);
}

// Runs the calls one after another and then compares the whole log, so an extra, missing or
// reordered request fails as well.
TEST_F(CameraRegistry, EachOperationSendsItsRequest) {
  backend.on("POST", "/cameras", data(QJsonObject{{"cameraId", "new"}, {"name", "Gate"}, {"cameraType", "ip"}}));
  backend.on("PUT", "/cameras/update", data(QJsonObject{{"id", "c1"}, {"name", "Gate 2"}}));
  backend.on("DELETE", "/cameras/delete", data(QJsonObject{}));

  const CameraItem created = run(CamerasService::create("u1", "Gate", "10.0.0.9", QStringLiteral("admin"),
                                                        QStringLiteral("pw"), QStringLiteral("HLS")));
  EXPECT_EQ(created.id, "new");
  // With no username, password or stream type given, the body leaves username out but sends the
  // other two as empty strings.
  run(CamerasService::create("u1", "Yard", "10.0.0.8"));
  const CameraItem updated = run(CamerasService::update("u1", "c1", "Gate 2", std::nullopt, QStringLiteral("root")));
  EXPECT_EQ(updated.name, "Gate 2");
  // An update sends only what it was given; a field left out is not sent as empty or null, as the
  // expected body with just the name shows.
  run(CamerasService::update("u1", "c1", "Only name"));
  ASSERT_TRUE(runTask(CamerasService::deleteCamera("u1", "c1"), Millis(10000)));

  struct Sent {
    QString method, path, query, body;
  };
  const std::vector<Sent> expected = {
      {"POST", "/cameras", "userId=u1",
       R"({"ip":"10.0.0.9","name":"Gate","password":"pw","streamType":"HLS","username":"admin"})"},
      {"POST", "/cameras", "userId=u1", R"({"ip":"10.0.0.8","name":"Yard","password":"","streamType":""})"},
      {"PUT", "/cameras/update", "userId=u1&cameraId=c1", R"({"name":"Gate 2","username":"root"})"},
      {"PUT", "/cameras/update", "userId=u1&cameraId=c1", R"({"name":"Only name"})"},
      {"DELETE", "/cameras/delete", "userId=u1&cameraId=c1", ""},
  };
  const QList<RecordedRequest> log = backend.requests();
  // The loop indexes the log by the expected count, so a shorter log has to stop the test first.
  ASSERT_EQ(log.size(), static_cast<qsizetype>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    const RecordedRequest& r = log[static_cast<qsizetype>(i)];
    EXPECT_EQ(r.method, expected[i].method) << i;
    EXPECT_EQ(r.path, expected[i].path) << i;
    EXPECT_EQ(r.query.toString(), expected[i].query) << i;
    EXPECT_EQ(QString::fromUtf8(r.body), expected[i].body) << i;
  }
}

// A success without "data" does not fail: it reads like an empty map, giving empty texts and the
// kind ip.
TEST_F(CameraRegistry, AnAnswerWithoutDataIsAnEmptyNetworkCamera) {
  backend.on("POST", "/cameras", FakeReply::json(QJsonObject{{"success", true}}));
  const CameraItem c = run(CamerasService::create("u1", "Gate", "10.0.0.9"));
  EXPECT_TRUE(c.id.isEmpty() && c.name.isEmpty());
  EXPECT_EQ(c.type, "ip");
}

TEST_F(CameraRegistry, PublishingSendsEachWebcamInTheRegistrysOrder) {
  // The reply is deliberately not JSON: publishing succeeds without reading the body.
  backend.on("POST", "/cameras/local/upsert", FakeReply::json(QByteArray("not even json")));
  // A record with only a name shows that absent fields are sent as null, not left out.
  CameraItem bare;
  bare.name = "Bare";
  ASSERT_TRUE(runTask(CamerasService::syncLocal("u1",
                                                {CameraItem::local("/dev/video0", "Integrated", 0, "Integrated",
                                                                   QStringLiteral("System"), QStringLiteral("Integrated")),
                                                 bare},
                                                "host-1", "Desk"),
                      Millis(10000)));
  const auto sent = backend.requestsTo("/cameras/local/upsert");
  // Both webcams travel in one request, each entry repeating the host's id and name. The keys are
  // not alphabetical, as a QJsonObject would write them, so the body's order is part of the check.
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].query.toString(), "userId=u1");
  EXPECT_EQ(QString::fromUtf8(sent[0].body),
            R"({"cameras":[{"localDeviceId":"/dev/video0","name":"Integrated","localLabel":"Integrated","localIndex":0,)"
            R"("localVendor":"System","localModel":"Integrated","hostDeviceId":"host-1","hostDeviceName":"Desk"},)"
            R"({"localDeviceId":null,"name":"Bare","localLabel":null,"localIndex":null,"localVendor":null,)"
            R"("localModel":null,"hostDeviceId":"host-1","hostDeviceName":"Desk"}]})");
}

// With an empty list the task still finishes, but no request leaves.
TEST_F(CameraRegistry, PublishingNoWebcamSendsNothing) {
  ASSERT_TRUE(runTask(CamerasService::syncLocal("u1", {}, "host-1", "Desk"), Millis(10000)));
  EXPECT_TRUE(backend.requests().isEmpty());
}

// The keys are tried as url, Url, URL, and an answer with none of them gives an empty address. The
// id is percent-encoded: in "usb/0 1%" the slash becomes %2F, the space %20 and the percent sign
// %25, so the slash cannot split the path.
TEST_F(CameraRegistry, TheStreamAddressTakesTheFirstKeyAndTheIdIsOneSegment) {
  const std::vector<std::pair<QJsonObject, QString>> cases = {
      {{{"URL", "rtsp://u"}}, "rtsp://u"},
      {{{"Url", "b"}, {"URL", "c"}}, "b"},
      {{{"url", "a"}, {"Url", "b"}}, "a"},
      {{{"address", "x"}}, ""},
  };
  for (const auto& [answer, url] : cases) {
    backend.enqueue("GET", "/cameras/usb%2F0%201%25/stream-url", data(answer));
    EXPECT_EQ(run(CamerasService::streamUrl("u1", "usb/0 1%")), url) << showMap(answer);
  }
  const auto asked = backend.requestsTo("/cameras/usb%2F0%201%25/stream-url");
  ASSERT_EQ(asked.size(), static_cast<qsizetype>(cases.size()));
  EXPECT_EQ(asked[0].query.toString(), "userId=u1");
  // An empty id ends in an exception, unlike an answer without an address, which gives empty text.
  EXPECT_THROW(run(CamerasService::streamUrl("u1", "")), ApiException);
}

}  // namespace
