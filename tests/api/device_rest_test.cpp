// The device endpoints: what each call sends, and how the lists are read.

#include "support/test_world.h"

#include "core/services/devices/ir_service.h"
#include "core/services/devices/sockets_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

namespace {

// Every special character here would change the URL if it went out raw: '/' splits the path, '&'
// starts another parameter, '#' begins the fragment, and "%41" would be decoded to "A". Getting
// the same text back proves that the id was encoded exactly once.
const QString kOddId = QStringLiteral("u/1?x=%41&y#");

// Each test signs in first, queues replies on the fake backend, runs an API call through run() and
// then reads the recorded request. Replies are matched by method and path, and the request log is
// cleared between table rows so that counts and at(0) refer to the current row.
class DeviceRestTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn();
  }

  // The task's value; a thrown ApiException lands in `error`.
  template <typename T>
  std::optional<T> run(QCoro::Task<T> task, std::optional<ApiException>* error = nullptr) {
    try {
      std::optional<T> out = runTask(std::move(task), Millis(10000));
      EXPECT_TRUE(out.has_value()) << "the call did not finish";
      return out;
    } catch (const ApiException& e) {
      if (error) *error = e;
      else ADD_FAILURE() << e.what();
    }
    return std::nullopt;
  }
  // For tasks without a value: true means finished within the 10 seconds. A timeout comes back as
  // a plain false with no message, so callers wrap the call in ASSERT_TRUE.
  bool run(QCoro::Task<> task) {
    try {
      return runTask(std::move(task), Millis(10000));
    } catch (const ApiException& e) {
      ADD_FAILURE() << e.what();
    }
    return false;
  }

  static FakeReply envelope(const QJsonValue& data) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }
  // Gives the whole object as compact JSON, not just its id, so a comparison also shows that the
  // entry was passed on unchanged. QJsonObject sorts its keys, which is why "Id" comes before "id"
  // in the expected texts.
  static QStringList ids(const QList<QJsonObject>& list) {
    QStringList out;
    for (const QJsonObject& o : list) out << QJsonDocument(o).toJson(QJsonDocument::Compact);
    return out;
  }
  // Keeps the order in which the parameters were sent and decodes them fully, so expected lists
  // can hold raw ids but must follow the order of the request.
  static QStringList queryOf(const RecordedRequest& r) {
    QStringList out;
    for (const auto& [k, v] : r.query.queryItems(QUrl::FullyDecoded)) out << k + "=" + v;
    return out;
  }
};

TEST_F(DeviceRestTest, CommandsSendTheirPathQueryAndBody) {
  struct Case {
    const char* what;
    // A function and not a ready task, because a QCoro task starts running as soon as it is
    // created. Building the tasks in the table would send all the requests before the replies are
    // set up.
    std::function<QCoro::Task<>()> call;
    QString method;
    // Written in encoded form: a slash inside a segment appears as %2F, and a plain one would mean
    // a further segment.
    QString path;
    QStringList query;
    // Compared byte for byte, so the order of the keys and the type of each value count too; empty
    // means that no body is sent.
    QByteArray body;
  };
  // Out-of-range numbers are clamped and not refused. Cover positions stay within 0 to 100, so 130
  // goes out as 100, -5 as 0, and 42 is untouched. Socket pins stay within 0 to 8 and travel as
  // text, so 12 becomes "8" and -1 becomes "0". In the deep sleep rows the offline threshold is
  // passed before the sleep interval: 30, 15 must arrive as threshold 30 and interval 15. Swapping
  // those two integers would still compile.
  const std::vector<Case> cases{
      {"rules upsert", [] { return ApiClient::upsertVoiceHubRules(kOddId, "hub 1", OrderedJson::parse(R"([{"a":1}])"), true); },
       "PUT", "/VoiceHub/rules/upsert", {"userId=" + kOddId}, R"({"voiceHubId":"hub 1","rules":[{"a":1}],"enabled":true})"},
      {"voice hub settings", [] { return ApiClient::updateVoiceHubSettings("u1", "d/1", "hey", "alloy", 70, false); },
       "PUT", "/VoiceHub/update", {"userId=u1", "deviceId=d/1"},
       R"({"WakeWord":"hey","Voice":"alloy","Volume":70,"Muted":false})"},
      {"voice hub command", [] { return ApiClient::sendVoiceHubCommand("u1", "h%1", QJsonObject{{"text", "hi"}}); },
       "POST", "/VoiceHub/command", {"userId=u1", "voiceHubId=h%1"}, R"({"command":"say","payload":{"text":"hi"}})"},
      {"cover command", [] { return ApiClient::coverCommand("Curtain", "curtainId", "open", "u1", kOddId); },
       "POST", "/Curtain/open", {"userId=u1", "curtainId=" + kOddId}, ""},
      {"position above 100", [] { return ApiClient::coverSetPosition("Blind", "blindId", "u1", "b1", 130); },
       "POST", "/Blind/setPosition", {"userId=u1", "blindId=b1", "position=100"}, ""},
      {"position below 0", [] { return ApiClient::coverSetPosition("Blind", "blindId", "u1", "b1", -5); },
       "POST", "/Blind/setPosition", {"userId=u1", "blindId=b1", "position=0"}, ""},
      {"position inside", [] { return ApiClient::coverSetPosition("Window", "windowId", "u1", "w1", 42); },
       "POST", "/Window/setPosition", {"userId=u1", "windowId=w1", "position=42"}, ""},
      {"deep sleep", [] { return ApiClient::updateDeviceDeepSleep("d1", "Extension", true, 30, 15, "u1"); },
       "PUT", "/Device/Extension/updateDeepSleep", {"userId=u1", "deviceId=d1"},
       R"({"DeepSleepEnabled":true,"SleepIntervalMinutes":15,"OfflineThresholdMinutes":30})"},
      {"resource with a slash stays one segment",
       [] { return ApiClient::updateDeviceDeepSleep("d1", "Odd/Kind", false, 1, 2, "u1"); }, "PUT",
       "/Device/Odd%2FKind/updateDeepSleep", {"userId=u1", "deviceId=d1"},
       R"({"DeepSleepEnabled":false,"SleepIntervalMinutes":2,"OfflineThresholdMinutes":1})"},
      {"socket add", [] { return SocketsService::add("u1", kOddId, "lamp", "4", "Desk"); }, "POST", "/socket/add",
       {"userId=u1", "extensionId=" + kOddId}, R"({"PinNumber":"4","SocketName":"Desk","Icon":"lamp","Status":true})"},
      {"socket update, pin above 8", [] { return SocketsService::update("u1", "e1", kOddId, 12, "Desk", false); },
       "PUT", "/socket/update", {"userId=u1", "extensionId=e1", "socketid=" + kOddId},
       R"({"PinNumber":"8","SocketName":"Desk","Status":false})"},
      {"socket update, pin below 0", [] { return SocketsService::update("u1", "e1", "s1", -1, "Desk", true); },
       "PUT", "/socket/update", {"userId=u1", "extensionId=e1", "socketid=s1"},
       R"({"PinNumber":"0","SocketName":"Desk","Status":true})"},
      {"socket icon", [] { return SocketsService::updateIcon("u1", "e1", "s1", "fan"); }, "PUT",
       "/Socket/updateIcon", {"userId=u1", "extensionId=e1", "socketid=s1"}, R"({"Icon":"fan"})"},
      {"socket delete", [] { return SocketsService::deleteSocket("u1", "e1", "s1"); }, "DELETE", "/socket/delete",
       {"userId=u1", "extensionId=e1", "socketid=s1"}, ""},
      {"IR key", [] { return IRService::sendByDeviceId("ir/1", "POWER"); }, "POST", "/IR/sendByDeviceId", {},
       R"({"irDeviceId":"ir/1","key":"POWER"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backend.clearLog();
    backend.on(c.method, c.path, FakeReply::json(QJsonObject{{"success", true}}));
    ASSERT_TRUE(run(c.call()));
    const auto sent = backend.requestsTo(c.path);
    // Exactly one request: a repeated command would show up here, and the assertion also guards
    // the access to sent[0].
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, c.method);
    EXPECT_EQ(queryOf(sent[0]), c.query);
    EXPECT_EQ(sent[0].body, c.body);
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer access-1");
  }
}

TEST_F(DeviceRestTest, FailuresPassThrough) {
  backend.on("POST", "/Curtain/stop", FakeReply::json(QJsonObject{{"success", false}, {"message", "Device busy"}}, 409));
  try {
    // Calls runTask directly, since run() would turn the expected exception into a test failure.
    // The exception must carry the HTTP status of the reply and the message from its body.
    runTask(ApiClient::coverCommand("Curtain", "curtainId", "stop", "u1", "c1"), Millis(10000));
    ADD_FAILURE() << "no failure";
  } catch (const ApiException& e) {
    EXPECT_EQ(e.status(), 409);
    EXPECT_EQ(e.message(), "Device busy");
  }
}

// The offset is counted in minutes east of UTC, so zones west of it are negative. Kathmandu is at
// +5:45, which is 5 * 60 + 45 = 345. St. John's is at -3:30 in standard time, which is -210;
// daylight time there would give -150, so that row expects a date in winter. Both zones are off
// the full hour, which would expose an offset rounded to hours.
TEST_F(DeviceRestTest, AutoUpdateSendsTheLocalOffsetFromUtc) {
  const QByteArray previous = qgetenv("TZ");
  struct Case {
    const char* zone;
    int minutes;
  } cases[] = {{"Asia/Kathmandu", 345}, {"America/St_Johns", -210}, {"UTC", 0}};
  backend.on("PUT", "/Temperature/updateAutoUpdate", FakeReply::json(QJsonObject{{"success", true}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    qputenv("TZ", c.zone);
    // Changing the variable alone is not enough: tzset() makes the C library read TZ again.
    tzset();
    backend.clearLog();
    ASSERT_TRUE(run(ApiClient::updateTemperatureAutoUpdate("t1", true, 3, "u1")));
    const auto sent = backend.requestsTo("/Temperature/updateAutoUpdate");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(queryOf(sent[0]), (QStringList{"userId=u1", "deviceId=t1"}));
    // The offset goes out as a bare JSON number, without quotes.
    EXPECT_EQ(sent[0].body,
              QByteArray(R"({"AutoUpdateEnabled":true,"AutoUpdateHour":3,"TimeZoneOffsetMinutes":)") +
                  QByteArray::number(c.minutes) + "}");
  }
  // qgetenv gives an empty array both for an unset and for an empty variable, so both end up unset
  // here. The tzset() after it puts the process back in its former zone for the tests that follow.
  if (previous.isEmpty()) qunsetenv("TZ");
  else qputenv("TZ", previous);
  tzset();
}

// The id and the token of the earlier record are sent together or not at all. If either is missing
// or blank after trimming, both keys are left out and the request is an ordinary registration.
TEST_F(DeviceRestTest, RegistrationSendsTheReplacementPairOnlyWhole) {
  struct Case {
    const char* what;
    DeviceRegistrationRequest request;
    QStringList query;
    QByteArray body;
  };
  // Id, token and space id are trimmed, so " old-1 " goes out as "old-1", and a space id of blanks
  // drops out of the query. The Wi-Fi name keeps its outer spaces, since they can be part of a
  // real network name. The last row has a token but no id, the reverse of the second.
  const std::vector<Case> cases{
      {"replacing an earlier record",
       {"Strip", "power_strip", QString(" old-1 "), QString(" tok "), QString(" s1 "), "u1", " My WiFi "},
       {"userId=u1", "spaceId=s1"},
       R"({"DeviceName":"Strip","DeviceType":"power_strip","wifiSSID":" My WiFi ","ReplacesDeviceId":"old-1",)"
       R"("ReplacesDeviceToken":"tok"})"},
      {"an id without a token", {"Strip", "power_strip", QString("old-1"), QString("  "), QString("  "), "u1", "net"},
       {"userId=u1"}, R"({"DeviceName":"Strip","DeviceType":"power_strip","wifiSSID":"net"})"},
      {"nothing to replace", {"Hub", "hub", std::nullopt, QString("tok"), std::nullopt, kOddId, "net"},
       {"userId=" + kOddId}, R"({"DeviceName":"Hub","DeviceType":"hub","wifiSSID":"net"})"},
  };
  // One reply covers several ways of reading a field: a camel-case key, a Pascal-case key, a
  // number that must come out as the text "5", and a null that must become an empty string.
  backend.on("POST", "/Device/register",
             envelope(QJsonObject{{"deviceId", "d9"}, {"DeviceToken", "k9"}, {"ownerSpaceId", 5}, {"spaceClaim", QJsonValue()}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backend.clearLog();
    const auto answer = run(ApiClient::registerDevice(c.request));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->deviceId, "d9");
    EXPECT_EQ(answer->deviceToken, "k9");
    EXPECT_EQ(answer->ownerSpaceId, "5");
    EXPECT_EQ(answer->spaceClaim, "");
    const auto sent = backend.requestsTo("/Device/register");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(queryOf(sent[0]), c.query);
    EXPECT_EQ(sent[0].body, c.body);
  }
}

// All of these calls share the same reading rules, so one mixed list serves every endpoint. The
// key in the reply is camel case in some rows and Pascal case in others, and both must be found.
TEST_F(DeviceRestTest, ListsKeepObjectsWithAnId) {
  using ListCall = std::function<QCoro::Task<QList<QJsonObject>>(QString)>;
  struct Case {
    QString path;
    QString key;
    ListCall call;
  };
  const std::vector<Case> cases{
      {"/Temperature/getByUserId", "temperatures", &ApiClient::getTemperaturesByUser},
      {"/VoiceHub/getByUserId", "VoiceHubs", &ApiClient::getVoiceHubsByUser},
      {"/SmokeDetector/getByUserId", "smokeDetectors", &ApiClient::getSmokeDetectorsByUser},
      {"/GasDetector/getByUserId", "GasDetectors", &ApiClient::getGasDetectorsByUser},
      {"/FlameDetector/getByUserId", "flameDetectors", &ApiClient::getFlameDetectorsByUser},
      {"/Blind/getByUserId", "Blinds", [](QString u) { return ApiClient::getCoversByUser(u, "Blind", "blinds"); }},
      {"/GarageDoor/getByUserId", "garageDoors",
       [](QString u) { return ApiClient::getCoversByUser(u, "GarageDoor", "garageDoors"); }},
  };
  // Three of the seven entries survive. The text and the number are not objects, one object has an
  // empty id, and the last has none. A numeric id counts, and a null "id" does not hide a usable
  // "Id".
  const QJsonArray entries{QJsonObject{{"id", "a"}}, "text", 5, QJsonObject{{"id", ""}}, QJsonObject{{"Id", 7}},
                           QJsonObject{{"id", QJsonValue()}, {"Id", "b"}}, QJsonObject{{"name", "no id"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    backend.clearLog();
    backend.on("GET", c.path, envelope(QJsonObject{{c.key, entries}}));
    const auto list = run(c.call(kOddId));
    ASSERT_TRUE(list);
    // Order and content are kept: 7 stays a number and the null "id" is still there, so reading
    // the list only filters it and does not normalise the entries.
    EXPECT_EQ(ids(*list), (QStringList{R"({"id":"a"})", R"({"Id":7})", R"({"Id":"b","id":null})"}));
    const auto sent = backend.requestsTo(c.path);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(queryOf(sent[0]), QStringList{"userId=" + kOddId});
  }
}

// Ids are compared trimmed and without regard to case, and the first entry with an id wins. Entry
// 2 ("abc") repeats entry 1 ("AbC"), and entry 6 ("X1") repeats entry 4 (" x1 "). Entry 3 is
// blank, the 17 is no object, and entry 5 falls back from its null deviceId to "y". That leaves 1,
// 4 and 5.
TEST_F(DeviceRestTest, ExtensionsAreUniqueByIdInAnyCase) {
  backend.on("GET", "/extension/getByUserId",
             envelope(QJsonObject{{"Extensions", QJsonArray{QJsonObject{{"deviceId", "AbC"}, {"n", 1}},
                                                            QJsonObject{{"id", "abc"}, {"n", 2}},
                                                            QJsonObject{{"DeviceId", "   "}, {"n", 3}},
                                                            QJsonObject{{"Id", " x1 "}, {"n", 4}},
                                                            QJsonObject{{"deviceId", QJsonValue()}, {"id", "y"}, {"n", 5}},
                                                            QJsonObject{{"id", "X1"}, {"n", 6}}, 17}}}));
  const auto list = run(ApiClient::getExtensionsByUser("u1"));
  ASSERT_TRUE(list);
  QList<int> kept;
  for (const QJsonObject& o : *list) kept << o.value("n").toInt();
  EXPECT_EQ(kept, (QList<int>{1, 4, 5}));
}

// An absent or null list means no devices, while a value of another type under the key is an
// error. The difference keeps a malformed answer from looking like an account without extensions.
TEST_F(DeviceRestTest, ListShapes) {
  struct Case {
    const char* what;
    FakeReply reply;
    int expectedSize;  // -1: fails with "Unexpected response shape"
  };
  // A null under the camel-case key lets the Pascal-case key be tried, so that row finds one
  // entry. An array as the whole body is not taken for the list and gives none.
  const std::vector<Case> cases{
      {"an object where the list belongs", envelope(QJsonObject{{"extensions", QJsonObject{{"id", "a"}}}}), -1},
      {"a text where the list belongs", envelope(QJsonObject{{"Extensions", "[]"}}), -1},
      {"a number where the list belongs", envelope(QJsonObject{{"extensions", 3}}), -1},
      {"null camel key, Pascal list", envelope(QJsonObject{{"extensions", QJsonValue()},
                                                           {"Extensions", QJsonArray{QJsonObject{{"id", "a"}}}}}), 1},
      {"no key", envelope(QJsonObject{{"other", QJsonArray{}}}), 0},
      {"no data", FakeReply::json(QJsonObject{{"success", true}}), 0},
      {"a bare list", FakeReply::json(QJsonArray{QJsonObject{{"id", "a"}}}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Setting a reply for the same method and path again replaces the one from the previous row.
    backend.on("GET", "/extension/getByUserId", c.reply);
    std::optional<ApiException> error;
    // Passing `error` keeps the expected exceptions from failing the test inside run().
    const auto list = run(ApiClient::getExtensionsByUser("u1"), &error);
    if (c.expectedSize < 0) {
      ASSERT_TRUE(error.has_value());
      // The HTTP exchange itself succeeded, so the exception keeps status 200; only the message
      // tells that reading the body failed.
      EXPECT_EQ(error->status(), 200);
      EXPECT_EQ(error->message(), "Unexpected response shape");
    } else {
      ASSERT_TRUE(list) << (error ? error->what() : "");
      EXPECT_EQ(list->size(), c.expectedSize);
    }
  }

  // Without a user id the call answers with an empty list on its own and never reaches the
  // backend. The log must be cleared first, as the rows above filled it.
  backend.clearLog();
  const auto none = run(ApiClient::getCoversByUser("", "Curtain", "curtains"));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->isEmpty());
  EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(DeviceRestTest, VoiceHubRulesAndLogs) {
  // A successful reply without data reads as an empty rule set, not as a failure.
  backend.on("GET", "/VoiceHub/rules/get", FakeReply::json(QJsonObject{{"success", true}}));
  auto rules = run(ApiClient::getVoiceHubRules("u1", "h/1"));
  ASSERT_TRUE(rules);
  EXPECT_TRUE(rules->isEmpty());
  EXPECT_EQ(queryOf(backend.requestsTo("/VoiceHub/rules/get").at(0)), (QStringList{"userId=u1", "voiceHubId=h/1"}));
  backend.on("GET", "/VoiceHub/rules/get", envelope(QJsonObject{{"enabled", true}, {"rules", QJsonArray{}}}));
  rules = run(ApiClient::getVoiceHubRules("u1", "h1"));
  ASSERT_TRUE(rules);
  EXPECT_EQ(rules->value("enabled"), QJsonValue(true));

  // 10:30 at one hour east of UTC is 09:30 UTC. The query must carry the converted time with
  // milliseconds and a Z, whatever zone the caller's value is in.
  const QDateTime from(QDate(2026, 1, 14), QTime(10, 30), QTimeZone(3600));
  const QDateTime to(QDate(2026, 1, 15), QTime(9, 0), Qt::UTC);
  struct Case {
    const char* what;
    FakeReply reply;
    std::optional<QString> hub;
    QStringList query;
    int logs;
  };
  // The text between the two objects is dropped, so both rows that use this array expect 2 logs.
  const QJsonArray two{QJsonObject{{"m", 1}}, "skip", QJsonObject{{"m", 2}}};
  const QStringList span{"from=2026-01-14T09:30:00.000Z", "to=2026-01-15T09:00:00.000Z"};
  // Logs are accepted as a list directly under data or under a key in it. Unlike the extension
  // list, an object in place of the list gives no logs and no error. An empty hub id is treated
  // like a missing one: the parameter is left out rather than sent without a value.
  const std::vector<Case> cases{
      {"bare list under value", FakeReply::json(QJsonObject{{"success", true}, {"data", two}}), QString("h1"),
       span + QStringList{"voiceHubId=h1"}, 2},
      {"under Logs, empty hub id left out", envelope(QJsonObject{{"Logs", two}}), QString(""), span, 2},
      {"not a list", envelope(QJsonObject{{"logs", QJsonObject{{"m", 1}}}}), std::nullopt, span, 0},
      {"no data", FakeReply::json(QJsonObject{{"success", true}}), std::nullopt, span, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backend.clearLog();
    backend.on("GET", "/VoiceHub/logs", c.reply);
    const auto logs = run(ApiClient::getVoiceHubLogs(from, to, c.hub));
    ASSERT_TRUE(logs);
    EXPECT_EQ(logs->size(), c.logs);
    EXPECT_EQ(queryOf(backend.requestsTo("/VoiceHub/logs").at(0)), c.query);
  }
}

}  // namespace
