/*
 * Checks how one MQTT message becomes handler calls, without a broker. A table gives topic,
 * payload, the expected return value and the exact recorder lines, and a parameterized test routes
 * each row through fresh recorder and kind memory. The separate tests below cover what a row
 * cannot express: several handler sets at once, an empty user id and a callback that throws.
 */
#include "core/services/mqtt/mqtt_routing.h"
#include "mqtt_recorder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

struct Message {
  QString subTopic;  // under halvix/u/u1/device/A1/
  QString payload;
};

// Builds a topic for user u1 and device A1, the pair that the expected calls in the table name.
QString deviceTopic(const QString& subTopic) { return "halvix/u/u1/device/A1/" + subTopic; }

// The return value and the calls are checked apart, because a message can be consumed without any
// call, as a camera frame is.
struct RouteCase {
  const char* name;
  std::vector<Message> before;  // routed first; their calls are not checked
  QString topic;                // a full topic, or a sub-topic of A1 when it has no "halvix/"
  QString payload;
  bool consumed;
  QStringList calls;
};

// Rows about a malformed or foreign topic spell it out in full, and the rest give only the part
// after the device id: "gas/reading" becomes "halvix/u/u1/device/A1/gas/reading".
QString fullTopic(const QString& t) { return t.startsWith("halvix/") ? t : deviceTopic(t); }

const QStringList none;

// Each row routes its earlier messages first and then the one under test. Earlier messages matter
// where a kind is remembered: after "gas/reading", an alive message carries "gas" in its
// detectorAlive call, and after "CURTAIN" the cover kind arrives in lower case as "curtain". A
// presence reading leaves the detector kind of the next liveness message empty.
std::vector<RouteCase> routeCases() {
  // Liveness rows are consumed even when the payload is unreadable; they then report false. The
  // plain text "online" means alive, but the same word inside a Status field does not. A
  // temperature row needs at least one finite number: "inf" with humidity "40" gives "temperature
  // A1 - 40", while "nan" alone is not consumed. When temperatureC and temperature are both
  // present, 19 and 30 give 19.
  return {
      {"another user's topic", {}, "halvix/u/u2/device/A1/status", "online", false, none},
      {"five segments", {}, "halvix/u/u1/device/A1", "online", false, none},
      {"wrong root", {}, "halvix/x/u1/device/A1/status", "online", false, none},
      {"not a device tree", {}, "halvix/u/u1/cmd/A1/socket", "online", false, none},
      {"empty device id", {}, "halvix/u/u1/device//status", "online", false, none},
      {"empty sub-topic", {}, "halvix/u/u1/device/A1/", "online", false, none},
      {"user id is compared exactly", {}, "halvix/u/U1/device/A1/status", "online", false, none},
      {"status online as plain text", {}, "status", "  online \n", true, MqttRecorder::aliveFanOut("A1", true)},
      {"Status text online is not alive", {}, "status", R"({"Status":"online"})", true,
       MqttRecorder::aliveFanOut("A1", false)},
      {"status true", {}, "status", R"({"status":true})", true, MqttRecorder::aliveFanOut("A1", true)},
      {"Status true", {}, "status", R"({"Status":true})", true, MqttRecorder::aliveFanOut("A1", true)},
      {"alive True as text", {}, "alive", R"({"status":"True"})", true, MqttRecorder::aliveFanOut("A1", true)},
      {"alive with malformed JSON", {}, "alive", R"({"status":tru)", true, MqttRecorder::aliveFanOut("A1", false)},
      {"alive with a JSON scalar", {}, "alive", "true", true, MqttRecorder::aliveFanOut("A1", false)},
      {"socket state by id", {}, "socketstate", R"({"id":"3","status":"true"})", true, {"socket A1 3 true"}},
      {"socket state, numeric socket id", {}, "socketState", R"({"socketId":2,"Status":false})", true,
       {"socket A1 2 false"}},
      {"socket state inside a list of JSON text", {}, "socketstate", R"(["{\"SocketId\":\"1\",\"Status\":true}"])",
       true, {"socket A1 1 true"}},
      {"socket state list of objects", {}, "socketstate", R"([{"id":"4","status":true},{"id":"5"}])", true,
       {"socket A1 4 true"}},
      {"socket state without an id", {}, "socketstate", R"({"status":true})", false, none},
      {"socket state, empty list", {}, "socketstate", "[]", false, none},
      {"temperature as text", {}, "temperature", R"({"temperature":"21.5"})", true, {"temperature A1 21.5 -"}},
      {"temperature unreadable", {}, "temperature", R"({"temperatureC":"n/a"})", false, none},
      {"nan text is no reading", {}, "temperature", R"({"temperatureC":"nan"})", false, none},
      {"inf text is no reading", {}, "temperature", R"({"temperature":" -inf ","humidity":"Infinity"})", false, none},
      {"an infinite temperature leaves the humidity", {}, "temperature", R"({"temperature":"inf","humidity":"40"})",
       true, {"temperature A1 - 40"}},
      {"temperatureC wins", {}, "temperature/room", R"({"temperatureC":19,"temperature":30,"humidity":"40"})", true,
       {"temperature A1 19 40"}},
      {"hub is a temperature message", {}, "hub", R"({"humidityPercent":55})", true, {"temperature A1 - 55"}},
      {"temperature never reaches the detector table", {}, "temperatureprobe", R"({"ppm":1})", false, none},
      {"longer hub sub-topic is a detector", {}, "hubstate", R"({"a":1})", true, {R"(detector hub A1 {"a":1})"}},
      {"gas reading", {}, "gas/reading", R"({"ppm":3})", true, {R"(detector gas A1 {"ppm":3})"}},
      {"gas is remembered for liveness", {{"gas/reading", R"({"ppm":3})"}}, "alive", R"({"status":true})", true,
       MqttRecorder::aliveFanOut("A1", true, "gas")},
      {"presence kind", {}, "presence", R"({"motion":true})", true, {R"(detector presenceSensor A1 {"motion":true})"}},
      {"presence is not passed with liveness", {{"presence", R"({"motion":true})"}}, "status", "online", true,
       MqttRecorder::aliveFanOut("A1", true)},
      {"detector without data", {}, "smoke", "", false, none},
      {"detector with a scalar", {}, "flame", "42", false, none},
      {"probetemp", {}, "probetemp1", R"({"c":80})", true, {R"(detector probeThermometer A1 {"c":80})"}},
      {"garage is a garage door", {}, "garage", R"({"open":true})", true, {R"(cover garageDoor A1 {"open":true})"}},
      {"cover kind passed with liveness", {{"CURTAIN", R"({"pos":10})"}}, "status", "online", true,
       MqttRecorder::aliveFanOut("A1", true, {}, "curtain")},
      {"voice hub without data", {}, "voicehub", "", false, none},
      {"voice hub reading", {}, "voicehub", R"({"volume":3})", true, {R"(voiceHub A1 {"volume":3})"}},
      {"camera frame consumed", {}, "camera/frame", R"({"FrameData":"abc"})", true, none},
      {"camera without a frame", {}, "camera", R"({"frameData":""})", false, none},
      {"infrared learned consumed", {}, "irlearned", "{}", true, none},
      {"ack consumed", {}, "ack", "", true, none},
      {"usage consumed", {}, "usage", "garbage", true, none},
      {"unknown kind", {}, "firmware", R"({"v":2})", false, none},
  };
}

class MqttRouting : public ::testing::TestWithParam<RouteCase> {};

TEST_P(MqttRouting, DeliversExactlyTheExpectedCalls) {
  const RouteCase& c = GetParam();
  MqttRecorder rec;
  const QList<MqttDeviceHandlers> sets{rec.handlers()};
  MqttDeviceKindMemory kinds;
  // The earlier messages go through the same kind memory and handler sets as the message under
  // test.
  for (const Message& m : c.before) routeMqttDeviceMessage(kinds, sets, m.payload, deviceTopic(m.subTopic), "u1");
  // Clears the recorded lines but not the kind memory, which is what the earlier messages were
  // routed for.
  rec.calls.clear();

  EXPECT_EQ(routeMqttDeviceMessage(kinds, sets, c.payload, fullTopic(c.topic), "u1"), c.consumed);
  EXPECT_EQ(rec.calls, c.calls);
}

// A row's text becomes part of the test's name, which GoogleTest limits to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, MqttRouting, ::testing::ValuesIn(routeCases()),
                         [](const ::testing::TestParamInfo<RouteCase>& info) {
                           std::string n = info.param.name;
                           // "another user's topic" turns into "another_user_s_topic". Two rows
                           // that differ only in punctuation would get the same name, and
                           // GoogleTest rejects duplicates.
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// Two recorders show which callbacks run, and two bare sets that share one list show the order
// between sets.
TEST(MqttRoutingSets, EverySetInRegistrationOrderAndMissingCallbacksAreSkipped) {
  MqttRecorder dashboard{"dashboard"};
  MqttRecorder devices{"devices"};
  // The second set has only the three main callbacks, so the gas reading and four of the five
  // liveness calls find nothing to run in it.
  const QList<MqttDeviceHandlers> sets{dashboard.handlers(), devices.handlers(false)};
  MqttDeviceKindMemory kinds;
  QStringList order;
  MqttDeviceHandlers first;
  first.onAlive = [&](const QString&, bool) { order << "first"; };
  MqttDeviceHandlers second;
  second.onAlive = [&](const QString&, bool) { order << "second"; };
  const QList<MqttDeviceHandlers> ordered{first, second};

  EXPECT_TRUE(routeMqttDeviceMessage(kinds, sets, "online", deviceTopic("status"), "u1"));
  EXPECT_TRUE(routeMqttDeviceMessage(kinds, sets, R"({"ppm":1})", deviceTopic("gas"), "u1"));
  EXPECT_TRUE(routeMqttDeviceMessage(kinds, ordered, "online", deviceTopic("status"), "u1"));

  EXPECT_EQ(dashboard.calls.size(), 6);  // five of the liveness fan-out and the reading
  EXPECT_EQ(devices.calls, QStringList{"devices:alive A1 true"});
  // Both callbacks append to the same list, so this compares the order across sets and not just
  // the counts.
  EXPECT_EQ(order, (QStringList{"first", "second"}));
}

// The empty user segment in the topic equals the empty user id, so a plain comparison would match.
// The message has to be refused all the same.
TEST(MqttRoutingSets, NoUserIdRoutesNothing) {
  MqttRecorder rec;
  MqttDeviceKindMemory kinds;
  EXPECT_FALSE(routeMqttDeviceMessage(kinds, {rec.handlers()}, "online", "halvix/u//device/A1/status", ""));
  EXPECT_TRUE(rec.calls.isEmpty());
}

// The router lets the exception through instead of swallowing it, so whoever calls it has to deal
// with a failing screen.
TEST(MqttRoutingSets, AThrowingCallbackReachesTheCaller) {
  MqttDeviceHandlers throwing;
  throwing.onSocket = [](const QString&, const QString&, bool) { throw std::runtime_error("screen failed"); };
  MqttDeviceKindMemory kinds;
  // The payload has an id but no status, and the socket callback is still called.
  EXPECT_THROW(routeMqttDeviceMessage(kinds, {throwing}, R"({"id":"1"})", deviceTopic("socketstate"), "u1"),
               std::runtime_error);
}

}  // namespace
