// The device kinds' repository against the fake backend: every kind lists from
// its own resource under its own key, and covers are driven with their
// query in order and their position clamped.

#include "support/test_world.h"

#include "core/services/devices/device_kind_repository.h"
#include "core/shared/models/device_kinds/cover_kind.h"
#include "core/shared/models/device_kinds/detector_kind.h"
#include "core/shared/models/device_kinds/detector_type.h"
#include "core/shared/models/device_kinds/sensor_kind.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <climits>
#include <functional>
#include <optional>
#include <vector>

namespace {

// Would make a path of its own or a query of its own if it were not encoded.
const QString kOddId = QStringLiteral("d/1?x=%41&y#../z");
// Put in raw, the ampersand would end the value at "u 1" and start a second userId of 2, so the
// query read back would hold two entries instead of one.
const QString kOddUser = QStringLiteral("u 1&userId=2");

using ListCall = std::function<QCoro::Task<QList<QJsonObject>>(QString userId)>;

// One list call with what it must produce: the resource path, the key its rows sit under in the
// reply, and a name for the failure trace.
struct ListCase {
  QString what;
  QString path;
  QString listKey;
  ListCall call;
};

class DeviceKindsRestTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn();
  }

  // The payload goes under data, so a list key is looked up one level down, as in data.hubs.
  static FakeReply envelope(const QJsonValue& data) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }
  // Keeps the order in which the parameters were sent, so one comparison checks names, values,
  // order and count. Items are split before they are decoded, so an encoded ampersand stays inside
  // its value.
  static QStringList queryOf(const RecordedRequest& r) {
    QStringList out;
    for (const auto& [k, v] : r.query.queryItems(QUrl::FullyDecoded)) out << k + "=" + v;
    return out;
  }

  // Every list call of the registry, each with the path and key it must use.
  static std::vector<ListCase> listCases() {
    std::vector<ListCase> cases;
    for (const SensorKind kind : SensorKindX::all())
      cases.push_back({"sensor " + SensorKindX::name(kind), "/" + SensorKindX::controller(kind) + "/getByUserId",
                       SensorKindX::listKey(kind), [kind](QString u) { return DeviceKindRepository::byUser(kind, u); }});
    for (const DetectorKind kind : DetectorKindX::all())
      cases.push_back({"detector " + DetectorKindX::name(kind), "/" + DetectorKindX::controller(kind) + "/getByUserId",
                       DetectorKindX::listKey(kind), [kind](QString u) { return DeviceKindRepository::byUser(kind, u); }});
    for (const CoverKind kind : CoverKindX::all())
      cases.push_back({"cover " + CoverKindX::name(kind), "/" + CoverKindX::controller(kind) + "/getByUserId",
                       CoverKindX::listKey(kind), [kind](QString u) { return DeviceKindRepository::byUser(kind, u); }});
    // The call may keep a reference to row because kDetectorTypes() hands out one lasting table.
    // The enum kinds above are captured by value, since the loop variable ends with its round.
    for (const DetectorTypeMeta& row : kDetectorTypes())
      cases.push_back({"type row " + row.id, "/" + row.controller + "/getByUserId", row.listKey,
                       [&row](QString u) { return DeviceKindRepository::byUser(row, u); }});
    return cases;
  }
};

TEST_F(DeviceKindsRestTest, EveryKindListsFromItsOwnResource) {
  const std::vector<ListCase> cases = listCases();
  // That makes 62 cases. The 28 type rows share their resources with the three detectors and with
  // the sensors other than hub, so a path can come up twice.
  ASSERT_EQ(cases.size(), 26u + 3u + 5u + 28u);
  // The paths the registry is held to, spelled out for the kinds whose
  // resource or key is easy to get wrong.
  QStringList paths;
  for (const ListCase& c : cases) paths << c.path;
  for (const char* p : {"/Hub/getByUserId", "/WallSwitch/getByUserId", "/SmokeDetector/getByUserId",
                        "/GarageDoor/getByUserId", "/DoorRail/getByUserId", "/MultiZoneIrrigation/getByUserId"})
    EXPECT_TRUE(paths.contains(QString::fromLatin1(p))) << p;

  bool pascal = false;
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.what.toStdString());
    // Half the answers carry the key in Pascal case, which reads the same.
    const QString key = pascal ? c.listKey.left(1).toUpper() + c.listKey.mid(1) : c.listKey;
    pascal = !pascal;
    // Irrigation, for one, comes up as a sensor and again as a type row, so an entry left in the
    // log would break the count of one request below.
    backend.clearLog();
    // Of the four entries under the key, the one with an empty id and the bare string must be
    // dropped. The object with a numeric Id of 7 stays, and nothing may be taken from the other
    // key.
    backend.on("GET", c.path,
               envelope(QJsonObject{{key, QJsonArray{QJsonObject{{"id", "a"}}, QJsonObject{{"id", ""}}, "x",
                                                     QJsonObject{{"Id", 7}}}},
                                    {"other", QJsonArray{QJsonObject{{"id", "wrong key"}}}}}));
    const std::optional<QList<QJsonObject>> list = runTask(c.call(kOddUser), Millis(10000));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2);
    EXPECT_EQ(list->at(0).value("id").toString(), "a");
    // toInt gives 0 for text or an absent key, so this also fails if the row's key or the type of
    // its value had been changed on the way.
    EXPECT_EQ(list->at(1).value("Id").toInt(), 7);
    const auto sent = backend.requestsTo(c.path);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(queryOf(sent[0]), QStringList{"userId=" + kOddUser});
  }

  // The log still holds the last round's request and must be emptied before checking that a null
  // user sends nothing.
  backend.clearLog();
  for (const ListCase& c : cases)
    EXPECT_EQ(runTask(c.call(QString()), Millis(10000)), QList<QJsonObject>()) << c.what.toStdString();
  EXPECT_TRUE(backend.requests().isEmpty()) << "no user, no request";
}

// The key is there but holds an object instead of an array. An empty list would look like a user
// without curtains, so the call has to throw.
TEST_F(DeviceKindsRestTest, AListKeyHoldingSomethingElseFails) {
  backend.on("GET", "/Curtain/getByUserId", envelope(QJsonObject{{"curtains", QJsonObject{{"id", "a"}}}}));
  try {
    runTask(DeviceKindRepository::byUser(CoverKind::curtain, "u1"), Millis(10000));
    ADD_FAILURE() << "no failure";
  } catch (const ApiException& e) {
    EXPECT_EQ(e.message(), "Unexpected response shape");
  }
}

TEST_F(DeviceKindsRestTest, CoverCommandsSendUserThenDeviceAndClampThePosition) {
  using Command = std::function<QCoro::Task<>(CoverKind, QString, QString)>;
  // The lambdas give the three calls one signature, and the word doubles as the last part of the
  // path, as in /Curtain/open. Five kinds make 15 rounds.
  const std::vector<std::pair<QString, Command>> words{
      {"open", [](CoverKind k, QString u, QString d) { return DeviceKindRepository::openCover(k, u, d); }},
      {"close", [](CoverKind k, QString u, QString d) { return DeviceKindRepository::closeCover(k, u, d); }},
      {"stop", [](CoverKind k, QString u, QString d) { return DeviceKindRepository::stopCover(k, u, d); }},
  };
  for (const CoverKind kind : CoverKindX::all()) {
    const QString controller = CoverKindX::controller(kind);
    const QString idParam = CoverKindX::idParam(kind);
    for (const auto& [word, command] : words) {
      SCOPED_TRACE((controller + " " + word).toStdString());
      const QString path = "/" + controller + "/" + word;
      backend.clearLog();
      backend.on("POST", path, FakeReply::json(QJsonObject{{"success", true}}));
      runTask(command(kind, kOddUser, kOddId), Millis(10000));
      const auto sent = backend.requestsTo(path);
      ASSERT_EQ(sent.size(), 1);
      EXPECT_EQ(sent[0].method, "POST");
      // The "%41" in kOddId must come back as those three characters; if its percent sign were not
      // encoded, it would be read back as "A".
      EXPECT_EQ(queryOf(sent[0]), (QStringList{"userId=" + kOddUser, idParam + "=" + kOddId}));
      EXPECT_TRUE(sent[0].body.isEmpty());
    }
  }

  struct Position {
    CoverKind kind;
    int asked;
    QString sent;
  };
  // The range is 0 to 100 with both ends allowed: 150 is sent as 100, -3 as 0 and 42 unchanged.
  // INT_MIN covers the lowest value the argument can hold.
  const std::vector<Position> positions{
      {CoverKind::blind, 150, "100"}, {CoverKind::garageDoor, -3, "0"},     {CoverKind::window, 42, "42"},
      {CoverKind::curtain, 0, "0"},   {CoverKind::doorRail, 100, "100"},    {CoverKind::blind, INT_MIN, "0"},
  };
  for (const Position& p : positions) {
    SCOPED_TRACE(p.asked);
    const QString path = "/" + CoverKindX::controller(p.kind) + "/setPosition";
    // blind is asked twice on the same path, so its first request must be gone before the second
    // is counted.
    backend.clearLog();
    backend.on("POST", path, FakeReply::json(QJsonObject{{"success", true}}));
    runTask(DeviceKindRepository::setCoverPosition(p.kind, "u1", kOddId, p.asked), Millis(10000));
    const auto sent = backend.requestsTo(path);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(queryOf(sent[0]),
              (QStringList{"userId=u1", CoverKindX::idParam(p.kind) + "=" + kOddId, "position=" + p.sent}));
    EXPECT_TRUE(sent[0].body.isEmpty());
  }
}

TEST_F(DeviceKindsRestTest, CommandFailuresReachTheCaller) {
  // The status and the message of the refused command must both arrive in the exception, so a
  // caller can show why the door did not move.
  backend.on("POST", "/GarageDoor/open",
             FakeReply::json(QJsonObject{{"success", false}, {"message", "Obstruction"}}, 409));
  try {
    runTask(DeviceKindRepository::openCover(CoverKind::garageDoor, "u1", "g1"), Millis(10000));
    ADD_FAILURE() << "no failure";
  } catch (const ApiException& e) {
    EXPECT_EQ(e.status(), 409);
    EXPECT_EQ(e.message(), "Obstruction");
  }
}

}  // namespace
