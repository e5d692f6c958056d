// Device groups over REST: their records, the default rooms, membership
// changes and the devices that can join a group.

#include "support/test_world.h"

#include "features/device_groups/domain/device_group.h"
#include "features/device_groups/services/device_group_service.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QStringList>

#include <optional>

namespace {

// Signing in first gives the service a user; the device lists are asked for by user id.
class DeviceGroupServiceTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn();
  }
  static FakeReply envelope(const QJsonValue& data) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }
  template <typename T>
  T value(QCoro::Task<T> task) {
    return runTask(std::move(task), Millis(10000)).value();
  }
  // Joins each request to "METHOD path", so one comparison checks which requests were sent, how
  // many and in what order. Queries and bodies are left out and need their own checks.
  QStringList methodsAndPaths() const {
    QStringList out;
    for (const RecordedRequest& r : backend.requests()) out.append(r.method + u' ' + r.path);
    return out;
  }
};

// Keys are written with a capital, and a group without devices carries an empty array, not a
// missing key.
QJsonObject group(const QString& id, const QString& name, const QStringList& devices = {}) {
  return QJsonObject{{"Id", id}, {"Name", name}, {"DeviceIds", QJsonArray::fromStringList(devices)}};
}

}  // namespace

TEST(DeviceGroupRecord, ReadsEitherCaseAndRefusesMistypedValues) {
  const auto full = DeviceGroup::fromJson(QJsonObject{{"id", "g1"}, {"Name", "Kitchen"}, {"icon", "pot"},
                                                      {"Color", "#ff0000"}, {"deviceIds", QJsonArray{"d2", "d1"}},
                                                      {"CanControl", false}});
  ASSERT_TRUE(full);
  // The keys above mix both cases within one record, and the device order "d2", "d1" is kept as
  // received.
  EXPECT_EQ(*full, (DeviceGroup{"g1", "Kitchen", "pot", "#ff0000", {"d2", "d1"}, false}));
  EXPECT_EQ(DeviceGroup::fromJson(QJsonObject{{"Id", QJsonValue::Null}, {"id", "g2"}})->id, "g2")
      << "a null value gives way to the next key";
  // An empty object is a valid record equal to the default one, so absent fields are no error;
  // canControl is then true.
  EXPECT_EQ(DeviceGroup::fromJson(QJsonObject{}), (DeviceGroup{}));
  EXPECT_TRUE(DeviceGroup::fromJson(QJsonObject{})->canControl);

  // Each entry has a single wrong type, and that is enough to refuse the whole record instead of
  // falling back to the field's default. One number among the device ids counts too.
  const QList<QJsonObject> mistyped = {
      {{"Id", 7}},
      {{"name", true}},
      {{"Icon", QJsonObject{}}},
      {{"color", QJsonArray{}}},
      {{"DeviceIds", "d1"}},
      {{"deviceIds", QJsonArray{"d1", 2}}},
      {{"canControl", "true"}},
  };
  for (const QJsonObject& obj : mistyped)
    EXPECT_FALSE(DeviceGroup::fromJson(obj)) << QJsonDocument(obj).toJson(QJsonDocument::Compact).constData();

  EXPECT_EQ(full->toJson(), (QJsonObject{{"Name", "Kitchen"}, {"Icon", "pot"}, {"Color", "#ff0000"},
                                         {"DeviceIds", QJsonArray{"d2", "d1"}}}))
      << "the id and canControl are the server's";
}

TEST(DeviceGroupRecord, MembershipDeltaTrimsDropsBlanksAndSorts) {
  struct Case {
    QStringList current;
    QSet<QString> selected;
    DeviceMembershipDelta expected;
  };
  // In the first case the current ids trim to a and b and the selection to b and c, so c is added
  // and a removed. Upper case sorts before lower, giving B, a, z; the selection is a set without
  // order, so sorting is what makes the result predictable. "x" and "x " are one id and are
  // removed once.
  const QList<Case> cases = {
      {{" a", "b", ""}, {"b", "c "}, {{"c"}, {"a"}}},
      {{"b", "a"}, {"a", "b"}, {}},
      {{}, {"z", "B", "a", "  "}, {{"B", "a", "z"}, {}}},
      {{"x", "x ", "y"}, {}, {{}, {"x", "y"}}},
  };
  for (const Case& c : cases) {
    const DeviceMembershipDelta delta = deviceMembershipDelta(c.current, c.selected);
    EXPECT_EQ(delta.toAdd, c.expected.toAdd) << c.current.join(',').toStdString();
    EXPECT_EQ(delta.toRemove, c.expected.toRemove) << c.current.join(',').toStdString();
    EXPECT_EQ(delta.isEmpty(), c.expected.toAdd.isEmpty() && c.expected.toRemove.isEmpty());
  }
}

TEST_F(DeviceGroupServiceTest, ListsTakeTheFirstPresentKeyAndFailOnAnyMistypedGroup) {
  // An element that is no object is dropped, whereas an object with a mistyped field, tried
  // further down, fails the whole list.
  backend.on("GET", "/DeviceGroup", envelope(QJsonArray{group("g1", "Kitchen"), "junk", group("g2", "Office")}));
  const QList<DeviceGroup> groups = value(DeviceGroupService::getAll());
  ASSERT_EQ(groups.size(), 2) << "elements that are not objects are skipped";
  EXPECT_EQ(groups[1].name, "Office");

  backend.on("GET", "/DeviceGroup", envelope(QJsonObject{{"Data", QJsonArray{group("g3", "Attic")}}}));
  EXPECT_EQ(value(DeviceGroupService::getAll()).value(0).id, "g3");
  // An object without a known list key reads as an empty list, not as an error.
  backend.on("GET", "/DeviceGroup", envelope(QJsonObject{{"other", QJsonArray{group("g3", "Attic")}}}));
  EXPECT_TRUE(value(DeviceGroupService::getAll()).isEmpty());

  // In the second value "data" is present but holds text. It is chosen because it comes first, so
  // the valid array under "Data" does not rescue the reply.
  for (const QJsonValue& bad : {QJsonValue(QJsonArray{group("g1", "Kitchen"), QJsonObject{{"Name", 5}}}),
                                QJsonValue(QJsonObject{{"data", "none"}, {"Data", QJsonArray{}}})}) {
    backend.on("GET", "/DeviceGroup", envelope(bad));
    EXPECT_THROW(runTask(DeviceGroupService::getAll()), ApiException);
  }
  // The reply to a creation passes through the same strict reading as a list element.
  backend.on("POST", "/DeviceGroup", envelope(QJsonObject{{"Id", "g9"}, {"CanControl", "no"}}));
  EXPECT_THROW(runTask(DeviceGroupService::create("Hall")), ApiException);
}

TEST_F(DeviceGroupServiceTest, AnEmptyServerGetsTheFiveRoomsInOrder) {
  // The queued reply serves the first read only; later reads get the standing one below. That
  // makes the server look empty before the creations and filled after them.
  backend.enqueue("GET", "/DeviceGroup", envelope(QJsonArray{}));
  backend.on("GET", "/DeviceGroup", envelope(QJsonArray{group("g1", "Living Room"), group("g2", "Bedroom")}));
  backend.on("POST", "/DeviceGroup", envelope(group("new", "")));
  EXPECT_EQ(value(DeviceGroupService::ensureDefaults()).size(), 2) << "the list read after the creations";

  QStringList names;
  for (const RecordedRequest& r : backend.requestsTo("/DeviceGroup"))
    if (r.method == "POST") names.append(r.json().value("Name").toString());
  EXPECT_EQ(names, (QStringList{"Living Room", "Bedroom", "Kitchen", "Office", "Outdoor"}));
  // Index 0 is the first read, so index 1 is the first creation. Icon and device list are sent
  // even when empty.
  EXPECT_EQ(backend.requestsTo("/DeviceGroup").value(1).body, R"({"Name":"Living Room","Icon":"","DeviceIds":[]})");

  backend.clearLog();
  // Now every read is empty and every creation fails, yet all five rooms are tried, the list is
  // read again and no exception gets out.
  backend.on("GET", "/DeviceGroup", envelope(QJsonArray{}));
  backend.on("POST", "/DeviceGroup", FakeReply::json(QJsonObject{{"message", "no"}}, 500));
  EXPECT_TRUE(value(DeviceGroupService::ensureDefaults()).isEmpty());
  EXPECT_EQ(methodsAndPaths(), (QStringList{"GET /DeviceGroup", "POST /DeviceGroup", "POST /DeviceGroup",
                                            "POST /DeviceGroup", "POST /DeviceGroup", "POST /DeviceGroup",
                                            "GET /DeviceGroup"}))
      << "each failed creation is skipped";

  backend.clearLog();
  // One group of any name is enough to stop the defaults, and the first read is then the result,
  // with no second request.
  backend.on("GET", "/DeviceGroup", envelope(QJsonArray{group("g1", "Mine")}));
  EXPECT_EQ(value(DeviceGroupService::ensureDefaults()).value(0).name, "Mine");
  EXPECT_EQ(methodsAndPaths(), QStringList{"GET /DeviceGroup"});
}

TEST_F(DeviceGroupServiceTest, GroupIdsAreOneEncodedPathSegment) {
  backend.on("PUT", "/DeviceGroup/*", envelope(QJsonObject{}));
  backend.on("DELETE", "/DeviceGroup/*", envelope(QJsonObject{}));
  backend.on("POST", "/DeviceGroup/*", envelope(QJsonObject{}));
  // Left as they are, the slash would start a new segment, the question mark a query and the hash
  // a fragment. Encoded they become %2F, %3F and %23.
  const QString id = QStringLiteral("a/b?c#d");
  ASSERT_TRUE(runTask(DeviceGroupService::update(id, "Den")));
  ASSERT_TRUE(runTask(DeviceGroupService::remove(id)));
  ASSERT_TRUE(runTask(DeviceGroupService::control(id, "off")));
  ASSERT_TRUE(runTask(DeviceGroupService::addDevices(id, {"d1", "d/2"})));
  ASSERT_TRUE(runTask(DeviceGroupService::removeDevices(id, {"d3"})));

  const QList<RecordedRequest> log = backend.requests();
  ASSERT_EQ(log.size(), 5);
  EXPECT_EQ(methodsAndPaths(), (QStringList{"PUT /DeviceGroup/a%2Fb%3Fc%23d", "DELETE /DeviceGroup/a%2Fb%3Fc%23d",
                                            "POST /DeviceGroup/a%2Fb%3Fc%23d/control",
                                            "POST /DeviceGroup/a%2Fb%3Fc%23d/devices",
                                            "DELETE /DeviceGroup/a%2Fb%3Fc%23d/devices"}));
  // A query here would mean that the question mark in the id had leaked out of the path.
  for (const RecordedRequest& r : log) EXPECT_TRUE(r.query.isEmpty()) << r.path.toStdString();
  // An update with just a name sends that key alone, unlike a creation, which also sends the empty
  // fields.
  EXPECT_EQ(log[0].body, R"({"Name":"Den"})");
  EXPECT_TRUE(log[1].body.isEmpty());
  EXPECT_EQ(log[2].body, R"({"Action":"off"})");
  // Device ids travel in the JSON body, so the slash in "d/2" stays unencoded.
  EXPECT_EQ(log[3].body, R"({"DeviceIds":["d1","d/2"]})");

  // The exception comes before any request is sent, so the log still holds the five from above.
  EXPECT_THROW(runTask(DeviceGroupService::remove("")), ApiException);
  EXPECT_EQ(backend.requests().size(), 5) << "an empty id would name the whole family";
}

TEST_F(DeviceGroupServiceTest, MembershipChangesSendOnlyWhatDiffers) {
  backend.on("POST", "/DeviceGroup/g1/devices", envelope(QJsonObject{}));
  backend.on("DELETE", "/DeviceGroup/g1/devices", envelope(QJsonObject{}));
  // The same ids in another order are no change, and adding an empty list is no request either;
  // both still succeed.
  ASSERT_TRUE(runTask(DeviceGroupService::setDevices("g1", {"a", "b"}, {"b", "a"})));
  ASSERT_TRUE(runTask(DeviceGroupService::addDevices("g1", {})));
  EXPECT_TRUE(backend.requests().isEmpty());

  // From a, b to c, b: c is added first, then a is removed, and b appears in neither request.
  ASSERT_TRUE(runTask(DeviceGroupService::setDevices("g1", {"a", "b"}, {"c", "b"})));
  EXPECT_EQ(methodsAndPaths(), (QStringList{"POST /DeviceGroup/g1/devices", "DELETE /DeviceGroup/g1/devices"}));
  EXPECT_EQ(backend.requests()[1].body, R"({"DeviceIds":["a"]})");

  backend.clearLog();
  backend.on("POST", "/DeviceGroup/g1/devices", FakeReply::json(QJsonObject{{"message", "no"}}, 500));
  // Because the addition goes first and its failure throws, the group keeps a when c could not be
  // added.
  EXPECT_THROW(runTask(DeviceGroupService::setDevices("g1", {"a"}, {"c"})), ApiException);
  EXPECT_EQ(methodsAndPaths(), QStringList{"POST /DeviceGroup/g1/devices"}) << "no removal after a failed addition";
}

TEST_F(DeviceGroupServiceTest, AssigningFilesADeviceOnlyIntoAGroupThatLacksIt) {
  backend.on("GET", "/DeviceGroup", envelope(QJsonArray{group("g1", "Kitchen", {"d1"}), group("g2", "Office")}));
  backend.on("POST", "/DeviceGroup/*", envelope(QJsonObject{}));
  struct Case {
    const char* group;
    const char* device;
    QStringList sent;
  };
  // A device already in the group and an unknown group both end after the read, without an error.
  // A blank device id is dropped before the read. Filing d1 into g2 adds it there and sends no
  // removal for g1, which still lists it.
  const QList<Case> cases = {
      {"g1", "d1", {"GET /DeviceGroup"}},
      {"g9", "d1", {"GET /DeviceGroup"}},
      {"g1", "", {}},
      {"g2", "d1", {"GET /DeviceGroup", "POST /DeviceGroup/g2/devices"}},
  };
  for (const Case& c : cases) {
    backend.clearLog();
    ASSERT_TRUE(runTask(DeviceGroupService::assignDevice(c.group, c.device)));
    EXPECT_EQ(methodsAndPaths(), c.sent) << c.group << ' ' << c.device;
  }
  // The log was cleared at the start of each case, so this is the addition of the last one, after
  // its read.
  EXPECT_EQ(backend.requests().value(1).body, R"({"DeviceIds":["d1"]})");
}

TEST_F(DeviceGroupServiceTest, AvailableDevicesMergeTheFamiliesInOrder) {
  // A device without a name is labelled with its family and the last six characters of its id:
  // "A1B2C3D4E5" gives "Smart plug C3D4E5". A shorter id such as "abc" is used whole, and a given
  // name is trimmed.
  backend.on("GET", "/extension/getByUserId",
             envelope(QJsonObject{{"extensions", QJsonArray{QJsonObject{{"deviceId", "A1B2C3D4E5"}},
                                                             QJsonObject{{"Id", "p2"}, {"deviceName", "  Desk "}}}}}));
  // p2 was already listed as an extension, and the first family to list an id keeps it, so "Dup"
  // does not appear.
  backend.on("GET", "/Temperature/getByUserId",
             envelope(QJsonObject{{"temperatures", QJsonArray{QJsonObject{{"id", "abc"}},
                                                               QJsonObject{{"id", "p2"}, {"temperatureName", "Dup"}}}}}));
  // A numeric id is accepted here and becomes the text "42", although a group record refuses a
  // numeric id.
  backend.on("GET", "/Hub/getByUserId",
             envelope(QJsonObject{{"hubs", QJsonArray{"junk", QJsonObject{{"id", 42}, {"DeviceName", "Hall"}}}}}));
  // A family that fails, or whose list is not an array as with the gas detectors below, adds
  // nothing and does not stop the others.
  backend.on("GET", "/FlameDetector/getByUserId", FakeReply::json(QJsonObject{{"message", "down"}}, 500));
  backend.on("GET", "/GasDetector/getByUserId",
             envelope(QJsonObject{{"gasDetectors", "none"}}));
  // An empty curtainName gives way to deviceName, and an entry with an empty id is left out
  // because it could not be added to a group.
  backend.on("GET", "/Curtain/getByUserId",
             envelope(QJsonObject{{"Curtains", QJsonArray{QJsonObject{{"Id", "c1"}, {"curtainName", ""},
                                                                       {"deviceName", "Bay"}},
                                                           QJsonObject{{"id", ""}, {"curtainName", "no id"}}}}}));
  backend.on("GET", "/Blind/getByUserId",
             envelope(QJsonObject{{"blinds", QJsonArray{QJsonObject{{"deviceId", "bl-000001"}}}}}));

  const QList<GroupDeviceOption> options = value(DeviceGroupService::availableDevices());
  EXPECT_EQ(options, (QList<GroupDeviceOption>{{"A1B2C3D4E5", "Smart plug C3D4E5", "Extension"},
                                               {"p2", "Desk", "Extension"},
                                               {"abc", "Temperature abc", "Temperature"},
                                               {"42", "Hall", "Hub"},
                                               {"c1", "Bay", "Curtain"},
                                               {"bl-000001", "Blind 000001", "Blind"}}));

  // The merged order, and which duplicate wins, depend on the order of the families, so the
  // sequence of requests is checked as well. Families with no scripted reply above are asked too.
  QStringList asked;
  for (const RecordedRequest& r : backend.requests()) {
    asked.append(r.path);
    EXPECT_EQ(r.query.queryItemValue("userId"), "u1") << r.path.toStdString();
  }
  EXPECT_EQ(asked, (QStringList{"/extension/getByUserId", "/Temperature/getByUserId", "/Hub/getByUserId",
                                "/FlameDetector/getByUserId", "/GasDetector/getByUserId",
                                "/SmokeDetector/getByUserId", "/Curtain/getByUserId", "/GarageDoor/getByUserId",
                                "/Window/getByUserId", "/DoorRail/getByUserId", "/Blind/getByUserId"}));
}

using DeviceGroupsSignedOutTest = TestWorld;

// The plain TestWorld is used because the other fixture signs in. Without a user the result is an
// empty list, not an exception.
TEST_F(DeviceGroupsSignedOutTest, NoSignedInUserOffersNothingAndAsksNothing) {
  EXPECT_TRUE(runTask(DeviceGroupService::availableDevices()).value().isEmpty());
  EXPECT_TRUE(backend.requests().isEmpty());
}
