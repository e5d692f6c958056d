// The device-command interpreter: sentences against fixed device sets (the
// matching, the states asked for, the answers), the minute-long device list
// on the fake clock, and the routes through the real device control: the
// broker, the device hub, the LAN device and the offline queue.

#include "device_commands_world.h"

#include "core/services/lan/offline_queue.h"
#include "core/services/realtime/signalr_service.h"
#include "support/lan_namespace.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QThread>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

namespace {

// Shared by switching sentences and status questions that name nothing known. A miss in
// controlByName() is answered with a different text.
const QString kNotFound = QStringLiteral("I could not find that device. Say \"what can I control\" to hear the list.");

// Both sockets are unnamed, so a match has to come from the device name and the answer speaks that
// name.
QJsonArray lampsSet() {
  using W = DeviceCommandsWorld;
  return QJsonArray{W::deviceJson("d1", "Living Room Lamp", {W::socketJson("s1", "")}),
                    W::deviceJson("d2", "Desk Lamp", {W::socketJson("s2", "")})};
}

}  // namespace

// Each test here installs recordCommands() before it speaks a switching sentence, so no command
// takes a real route.
class InterpreterTest : public DeviceCommandsWorld {};

// Every row brings its own device list and fixes both the spoken answer and the exact commands
// sent, in order. An empty command list is a check too: nothing may be routed for that sentence.
TEST_F(InterpreterTest, SentencesAgainstFixedDeviceSets) {
  struct Case {
    const char* what;
    QJsonArray devices;
    QString sentence;
    IotCommandResult answer;
    QStringList commands;
  };
  const QJsonArray kitchen{deviceJson("d3", "Kitchen", {socketJson("s3", "Kettle"), socketJson("s4", "Toaster")})};
  // Two sockets of the same name on different devices score the same, so only the order of the
  // list decides between them.
  const QJsonArray fans{deviceJson("d5", "Strip A", {socketJson("s5", "Fan")}),
                        deviceJson("d6", "Strip B", {socketJson("s6", "Fan")})};
  // Names that leave no word to match on. A device like this can't be reached by name, even when
  // the sentence repeats the name exactly.
  const QJsonArray unmatchable{deviceJson("d7", "The Power", {socketJson("s7", "")}),
                               deviceJson("d8", QString::fromUtf8("Чайник"), {socketJson("s8", "")})};
  // One, two and no sockets, partly on, to cover the counts and the singular: "1 of 1 socket"
  // against "1 of 2 sockets". Heater starts as on, so its answer has to come from the served list.
  const QJsonArray status{deviceJson("d9", "Bedroom", {socketJson("s9", "Heater", true)}),
                          deviceJson("d10", "Plug", {socketJson("s10", "", true)}),
                          deviceJson("d11", "Strip", {socketJson("s11", "Left", true), socketJson("s12", "Right")}),
                          deviceJson("d12", "Empty Box", {})};
  // Coverage is the share of the name's words found in the sentence, and it must be above 0.55.
  // "lamp" alone gives 1/3 = 0.333 for Living Room Lamp and 1/2 = 0.5 for Desk Lamp, so neither
  // matches; "desk lamp" gives 2/2 and does. Extra words in the sentence cost nothing, because
  // only the words of the name are counted.
  const std::vector<Case> cases = {
      {"one word of three covers 0.333", lampsSet(), "turn on the lamp", {false, kNotFound}, {}},
      {"one word of two covers 0.5, not above 0.55", lampsSet(), "turn on lamp please", {false, kNotFound}, {}},
      {"every word of the name", lampsSet(), "turn on the desk lamp", {true, "Turned on Desk Lamp."}, {"d2/s2 on"}},
      {"canonical words meet", lampsSet(), "turn off the living room light",
       {true, "Turned off Living Room Lamp."}, {"d1/s1 off"}},
      {"lamps against a socket named Light", {deviceJson("d4", "Hall", {socketJson("s4", "Light")})},
       "turn on the lamps", {true, "Turned on Light."}, {"d4/s4 on"}},
      {"a misheard letter still matches", kitchen, "switch on the kettl", {true, "Turned on Kettle."}, {"d3/s3 on"}},
      {"a socket before its device", kitchen, "turn on the kitchen kettle", {true, "Turned on Kettle."}, {"d3/s3 on"}},
      {"the device: every socket", kitchen, "turn off the kitchen", {true, "Turned off Kitchen."},
       {"d3/s3 off", "d3/s4 off"}},
      {"equal coverage: the first met", fans, "switch the fan on", {true, "Turned on Fan."}, {"d5/s5 on"}},
      {"a name of stop words only", unmatchable, "turn on the power", {false, kNotFound}, {}},
      {"a name of non-Latin letters", unmatchable, QString::fromUtf8("turn on Чайник"), {false, kNotFound}, {}},
      {"everything", kitchen, "switch everything off", {true, "Turned off all devices."}, {"d3/s3 off", "d3/s4 off"}},
      {"no state asked", kitchen, "make the kettle warmer",
       {false, "Say turn on or turn off, followed by the device name."}, {}},
      {"a status from the cache, nothing sent", status, "is the heater on", {true, "Heater is on."}, {}},
      {"a device of one socket", status, "how is the plug", {true, "Plug: 1 of 1 socket on."}, {}},
      {"a device of two sockets", status, "what's the state of strip", {true, "Strip: 1 of 2 sockets on."}, {}},
      {"a device without sockets", status, "is the empty box on", {true, "Empty Box has no sockets."}, {}},
      {"a status naming nothing", status, "what's the status", {false, kNotFound}, {}},
      {"what can I control", {deviceJson("d13", "Strip", {socketJson("a", ""), socketJson("b", ""), socketJson("c", "")}),
                              deviceJson("d14", "Desk", {socketJson("d", "Monitor")})},
       "what can I control", {true, "You can control: Strip, Strip, Strip, Monitor."}, {}},
      {"devices without sockets", {deviceJson("d15", "Box", {})}, "what devices do I have",
       {true, "You have devices but no controllable sockets yet."}, {}},
      {"everything, no sockets at all", {deviceJson("d15", "Box", {})}, "turn everything on",
       {false, "You have no controllable sockets."}, {}},
      {"a device without sockets to switch", {deviceJson("d15", "Kitchen Box", {})}, "turn on the kitchen box",
       {false, "Kitchen Box has no sockets to control."}, {}},
      {"no devices", {}, "turn on the kettle", {false, "I could not find any devices on your account."}, {}},
  };
  // Without an answer function every command reports the cloud route, so the failures expected in
  // the table come from the interpretation alone.
  recordCommands();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    routed.clear();
    // load() forces the read. A plain read would still find the previous row's list less than a
    // minute old and keep it.
    load(c.devices);
    EXPECT_EQ(say(c.sentence), c.answer);
    EXPECT_EQ(routed, c.commands);
  }
}

// The names hide command words inside longer ones: "shut" in shutters, "close" in closet, "kill"
// in skillet. "bus stop" holds a whole one, and there "turn on" has to win over "stop", just as
// "turn off" wins over "start".
TEST_F(InterpreterTest, OnAndOffAreWholeWordsAndTwoWordPhrasesDecideFirst) {
  struct Case {
    const char* sentence;
    // No value means the sentence asks for no state, which is different from asking for off.
    std::optional<bool> state;
  };
  const std::vector<Case> cases = {
      {"open the shutters", true},
      {"turn on the closet light", true},
      {"turn on the skillet", true},
      {"turn on the bus stop light", true},
      {"stop the fan", false},
      {"turn off the start button light", false},
      {"shut the blinds", false},
      {"the heater off please", false},
      {"the heater on please", true},
      {"onion and offal", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentence);
    EXPECT_EQ(IotCommandService::desiredState(QString::fromLatin1(c.sentence)), c.state);
  }
  // And through the whole interpretation, on devices of those names.
  recordCommands();
  // The sockets have no names, so each answer speaks the device name and shows which device was
  // matched.
  load({deviceJson("d1", "Shutters", {socketJson("s1", "")}), deviceJson("d2", "Closet Light", {socketJson("s2", "")}),
        deviceJson("d3", "Skillet", {socketJson("s3", "")}), deviceJson("d4", "Bus Stop Light", {socketJson("s4", "")})});
  EXPECT_EQ(say("open the shutters"), (IotCommandResult{true, "Turned on Shutters."}));
  EXPECT_EQ(say("turn on the closet light"), (IotCommandResult{true, "Turned on Closet Light."}));
  EXPECT_EQ(say("turn on the skillet"), (IotCommandResult{true, "Turned on Skillet."}));
  EXPECT_EQ(say("turn on the bus stop light"), (IotCommandResult{true, "Turned on Bus Stop Light."}));
  // The list isn't cleared between the four sentences, so this also proves that each sent exactly
  // one command.
  EXPECT_EQ(routed, (QStringList{"d1/s1 on", "d2/s2 on", "d3/s3 on", "d4/s4 on"}));
}

// One device with seven unnamed sockets, so naming the device and saying "everything" both fan out
// to seven commands. The result stays ok while at least one command was delivered or queued.
TEST_F(InterpreterTest, PartialFailuresAreCountedAndOnlyAllFailedIsAFailure) {
  QJsonArray sockets;
  for (int i = 1; i <= 7; ++i) sockets.append(socketJson(QStringLiteral("s%1").arg(i), QString()));
  load({deviceJson("d1", "Kitchen", sockets)});
  struct Case {
    const char* what;
    std::function<ToggleRoute(int)> answer;
    QString sentence;
    IotCommandResult result;
  };
  // Builds an answer function from 0-based command numbers: those in the first list throw, those
  // in the second are queued, the rest go over the LAN. A number in both lists would throw, since
  // that test comes first.
  const auto failing = [](std::initializer_list<int> failed, std::initializer_list<int> queued) {
    // The numbers are copied into vectors because the arrays behind the initializer lists are gone
    // by the time the returned function is called.
    const std::vector<int> f(failed), q(queued);
    return [f, q](int n) {
      if (std::find(f.begin(), f.end(), n) != f.end()) throw std::runtime_error("no answer");
      return std::find(q.begin(), q.end(), n) != q.end() ? ToggleRoute::queued : ToggleRoute::lan;
    };
  };
  // The spoken count is what remains after failed and queued commands are taken off: failing({6},
  // {0}) leaves 7 - 1 - 1 = 5 of 7.
  const std::vector<Case> cases = {
      {"two of seven did not respond", failing({2, 5}, {}), "turn off the kitchen",
       {true, "Turned off 5 of 7 sockets of Kitchen; 2 did not respond."}},
      {"some queued", failing({}, {0, 1}), "turn on the kitchen",
       {true, "Turned on 5 of 7 sockets of Kitchen; 2 will turn on when you're back online."}},
      {"failed and queued", failing({6}, {0}), "turn off the kitchen",
       {true, "Turned off 5 of 7 sockets of Kitchen; 1 did not respond; 1 will turn off when you're back online."}},
      {"all failed", failing({0, 1, 2, 3, 4, 5, 6}, {}), "turn off the kitchen",
       {false, "That command failed. Please try again."}},
      {"all queued", failing({}, {0, 1, 2, 3, 4, 5, 6}), "turn on the kitchen",
       {true, "Saved — Kitchen will turn on when you're back online."}},
      {"everything, some failed", failing({3}, {}), "switch everything on",
       {true, "Turned on 6 of 7 sockets; 1 did not respond."}},
      {"everything queued", failing({}, {0, 1, 2, 3, 4, 5, 6}), "switch everything off",
       {true, "Saved — all devices will turn off when you're back online."}},
      {"everything failed", failing({0, 1, 2, 3, 4, 5, 6}, {}), "switch everything off",
       {false, "That command failed. Please try again."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The command number is the size of this list, so it has to start empty. Otherwise the second
    // row would begin at 7 and none of its numbers would ever match.
    routed.clear();
    recordCommands(c.answer);
    EXPECT_EQ(say(c.sentence), c.result);
    // A failed command doesn't stop the ones after it. The sockets are served as off, yet the
    // first "turn off" still sends seven: the cached state skips none.
    EXPECT_EQ(routed.size(), 7);
  }
}

TEST_F(InterpreterTest, AQueuedCommandIsAPendingMarkNotTheSocketsState) {
  load({deviceJson("d3", "Kitchen", {socketJson("s3", "Kettle", false)})});
  recordCommands([](int) { return ToggleRoute::queued; });
  EXPECT_EQ(say("turn on the kettle"), (IotCommandResult{true, "Saved — Kettle will turn on when you're back online."}));
  // Compared with false rather than tested for falsehood, so a socket missing from the cache would
  // fail here as well.
  EXPECT_EQ(cachedState("d3", "s3"), false) << "the socket has not switched yet";
  EXPECT_EQ(say("is the kettle on"), (IotCommandResult{true, "Kettle will turn on when you're back online."}));

  // A command that goes through replaces the mark.
  recordCommands([](int) { return ToggleRoute::lan; });
  // The cache already says off, but the command is still sent, and its success is what clears the
  // pending "on".
  EXPECT_EQ(say("turn off the kettle"), (IotCommandResult{true, "Turned off Kettle."}));
  EXPECT_EQ(say("is the kettle on"), (IotCommandResult{true, "Kettle is off."}));
  EXPECT_FALSE(iot().pendingState("d3", "s3"));
}

TEST_F(InterpreterTest, BlankSentencesLoadNothingAndLongOnesAreReadToTheir64thWord) {
  // serve() and not load(), because load() would itself count as a read and spoil the zero
  // expected below.
  serve({deviceJson("d3", "Kitchen", {socketJson("s3", "Kettle")})});
  recordCommands();
  for (const QString& blank : {QString(), QStringLiteral("   \t ")})
    EXPECT_EQ(say(blank), (IotCommandResult{false, "I did not catch that."}));
  EXPECT_EQ(listReads(), 0);

  // 63 words of noise, then the command: read. One more word of noise and
  // the device name falls past the cut.
  const QString noise = QStringLiteral("blah ").repeated(62);
  // 62 words of noise put "turn" at 63, "on" at 64 and "kettle" at 65. The state is still
  // understood, so the answer is that no device was found, not the hint to say on or off.
  EXPECT_EQ(say(noise + QStringLiteral("turn on kettle")), (IotCommandResult{false, kNotFound}))
      << "\"kettle\" is the 65th word";
  // Dropping the last five characters removes one "blah " and leaves 61 words, which makes
  // "kettle" the 64th and last word read.
  EXPECT_EQ(say(noise.left(noise.size() - 5) + QStringLiteral("turn on kettle")),
            (IotCommandResult{true, "Turned on Kettle."}));
  // 10004 words with the command in front: the tail is cut off and doesn't weaken the match.
  const QString hostile = QStringLiteral("turn on the kettle ") + QStringLiteral("x ").repeated(10000);
  EXPECT_EQ(say(hostile), (IotCommandResult{true, "Turned on Kettle."}));
  EXPECT_EQ(IotCommandService::tokens(hostile).size(), IotCommandService::maxTokens);
}

TEST_F(InterpreterTest, TheListIsReadAtMostOnceAMinute) {
  serve({deviceJson("d3", "Kitchen", {socketJson("s3", "Kettle")})});
  recordCommands();
  EXPECT_EQ(say("what can I control"), (IotCommandResult{true, "You can control: Kettle."}));
  EXPECT_EQ(listReads(), 1);
  // The backend now has a second socket, which the service can't know about until it reads the
  // list again.
  serve({deviceJson("d3", "Kitchen", {socketJson("s3", "Kettle"), socketJson("s4", "Toaster")})});
  clock.advance(Millis(59000));
  EXPECT_EQ(say("what can I control"), (IotCommandResult{true, "You can control: Kettle."})) << "59 s old: kept";
  EXPECT_EQ(say("turn on the toaster"), (IotCommandResult{false, kNotFound})) << "a miss forces no reload";
  EXPECT_EQ(listReads(), 1);
  // 59000 + 1000 ms is exactly one minute, and at that age the list already counts as expired.
  clock.advance(Millis(1000));
  EXPECT_EQ(say("what can I control"), (IotCommandResult{true, "You can control: Kettle, Toaster."}));
  EXPECT_EQ(listReads(), 2);

  // A failed read keeps the list.
  backend.on("GET", "/extension/getByUserId", FakeReply::raw(500));
  // Forced, because the list was read a moment ago and an ordinary call would not reach the
  // failing reply.
  runTask(iot().loadDevices(true));
  EXPECT_EQ(iot().describeDevices(), "You can control: Kettle, Toaster.");
}

TEST_F(InterpreterTest, ControlAndStatusByName) {
  load({deviceJson("d3", "Kitchen", {socketJson("s3", "Kettle", true), socketJson("s4", "Toaster")})});
  recordCommands();
  // A task that yields no result becomes a default result, which then fails the comparison instead
  // of stopping the test.
  const auto control = [this](const char* name, bool on) {
    return runTask(iot().controlByName(QString::fromLatin1(name), on)).value_or(IotCommandResult{});
  };
  EXPECT_EQ(control("everything", false), (IotCommandResult{true, "Turned off all devices."}));
  EXPECT_EQ(control("all", true), (IotCommandResult{true, "Turned on all devices."}));
  EXPECT_EQ(control("the toaster", false), (IotCommandResult{true, "Turned off Toaster."}));
  EXPECT_EQ(control("garage door", true), (IotCommandResult{false, "I could not find a device matching that name."}));
  // Kettle was served as on, switched off by "everything" and on again by "all", so the answer
  // reflects the last command that went through.
  EXPECT_EQ(runTask(iot().statusByName("Kettle")).value_or(IotCommandResult{}), (IotCommandResult{true, "Kettle is on."}));
  EXPECT_TRUE(iot().looksLikeDeviceIntent("  Is the kettle on"));
  EXPECT_TRUE(iot().looksLikeDeviceIntent("what devices are there"));
  EXPECT_FALSE(iot().looksLikeDeviceIntent("tell me a joke"));
  EXPECT_FALSE(iot().looksLikeDeviceIntent("   "));
}

// The test keeps its own model of the four sockets and compares it with the cache at the end. Only
// successful commands may change either one.
TEST_F(InterpreterTest, ThousandCommandsLeaveEachSocketAtItsLastSuccessfulRoute) {
  QJsonArray sockets;
  const QStringList colours{"Red", "Green", "Blue", "Amber"};
  for (int i = 0; i < 4; ++i) sockets.append(socketJson(QStringLiteral("s%1").arg(i), colours[i]));
  load({deviceJson("d1", "Strip", sockets)});
  std::map<QString, bool> expected;
  for (int i = 0; i < 4; ++i) expected[QStringLiteral("s%1").arg(i)] = false;
  int failures = 0;
  // The routed list is never cleared here and each sentence sends one command, so n equals the
  // loop counter below. Numbers 9, 19, ... 999 fail, which makes 100 of 1000.
  recordCommands([&failures](int n) {
    if (n % 10 == 9) {
      ++failures;
      throw std::runtime_error("device did not answer");
    }
    return n % 2 ? ToggleRoute::cloud : ToggleRoute::lan;
  });
  quint32 seed = 7;
  for (int n = 0; n < 1000; ++n) {
    // Unsigned arithmetic wraps, so the fixed seed gives the same sentences on every run. The
    // first step turns 7 into 3429651764; shifted by 16 that is 52332, divisible by 4, so socket
    // 0, and bit 8 is set: "turn on the red".
    seed = seed * 1103515245u + 12345u;
    const int socket = static_cast<int>((seed >> 16) % 4);
    const bool on = (seed >> 8) & 1;
    const IotCommandResult r = say(QStringLiteral("turn %1 the %2").arg(on ? "on" : "off", colours[socket].toLower()));
    if (n % 10 != 9) {
      ASSERT_TRUE(r.ok) << r.spoken.toStdString();
      expected[QStringLiteral("s%1").arg(socket)] = on;
    } else {
      ASSERT_FALSE(r.ok);
    }
  }
  EXPECT_EQ(failures, 100);
  for (const auto& [socketId, on] : expected) EXPECT_EQ(cachedState("d1", socketId), on) << socketId.toStdString();
}

// ---- the real routes ---------------------------------------------------------

class InterpreterRoutesTest : public DeviceCommandsWorld {
protected:
  // No toggler is recorded in this suite, so a sentence about this kettle goes through the real
  // device control.
  QJsonArray kettleSet(bool alive) { return {deviceJson("d3", "Kitchen", {socketJson("s3", "Kettle")}, alive)}; }
};

TEST_F(InterpreterRoutesTest, TheCloudRouteIsTheBrokersCommandTopic) {
  MqttTestClient observer(broker.tcpUri(), "observer", "observer-pw");
  // Subscribed before the sentence is spoken, since an ordinary publish isn't delivered to a
  // client that subscribes later.
  observer.subscribe("halvix/u/u1/cmd/#");
  load(kettleSet(true));
  EXPECT_EQ(say("turn on the kettle"), (IotCommandResult{true, "Turned on Kettle."}));
  const auto sent = observer.waitForMessage("halvix/u/u1/cmd/d3/socket");
  ASSERT_TRUE(sent) << broker.log().toStdString();
  // Compared as exact text, so the key order and the compact form count as well as the values.
  EXPECT_EQ(sent->payload, R"({"deviceId":"d3","socketId":"s3","status":true})");
  EXPECT_EQ(cachedState("d3", "s3"), true);
  EXPECT_TRUE(deviceHub.invocations().isEmpty());
  EXPECT_EQ(deviceHub.handshakes(), 0) << "the hub is no cloud path while it is switched off";
}

TEST_F(InterpreterRoutesTest, WithTheBrokerDownAndTheHubSwitchOnTheHubCarriesIt) {
  broker.stop();
  // SetUp() switches the hub off, so a test that wants this route has to turn it on; TearDown()
  // sets it back to true.
  deviceHubEnabled = true;
  load(kettleSet(true));
  EXPECT_EQ(say("turn off the kettle"), (IotCommandResult{true, "Turned off Kettle."}));
  // Asserted, not expected, because constFirst() on an empty list is undefined.
  ASSERT_TRUE(deviceHub.waitForInvocations(1));
  const HubInvocation call = deviceHub.invocations().constFirst();
  EXPECT_EQ(call.target, "ChangeSocketStatus");
  ASSERT_EQ(call.arguments.size(), 1);
  // The single argument is a string holding JSON, not an object. It is parsed before comparing, so
  // key order doesn't matter here.
  EXPECT_EQ(QJsonDocument::fromJson(call.arguments.at(0).toString().toUtf8()).object(),
            (QJsonObject{{"deviceId", "d3"}, {"socketId", "s3"}, {"status", false}}));

  // The connection is the service's own and stays up for the next command.
  EXPECT_TRUE(iot().hub().connected());
  EXPECT_EQ(say("turn on the kettle"), (IotCommandResult{true, "Turned on Kettle."}));
  // Two commands but one handshake: the second reused the open connection.
  EXPECT_EQ(deviceHub.handshakes(), 1);
}

// The device in a network namespace of its own, at a private address.
class InterpreterLanTest : public DeviceCommandsWorld {
protected:
  // A network namespace has its own ports, so a fixed number can't collide with a server on the
  // host.
  static constexpr quint16 devicePort = 8080;

  // A fatal assertion here skips the test body but not TearDown(), which therefore has to cope
  // with a missing thread or device.
  void SetUp() override {
    DeviceCommandsWorld::SetUp();
    ASSERT_TRUE(ns.ok()) << ns.error().toStdString();
    QString failure;
    const QHostAddress address = ns.deviceAddress();
    thread = ns.startThread(
        [this, address] {
          // Created inside the thread function so that the device belongs to that thread and its
          // socket opens within the namespace.
          device = new FakeLanDevice(lanTestKeyId, lanTestKey);
          listening = device->listen(address, devicePort);
        },
        &failure);
    ASSERT_TRUE(thread) << failure.toStdString();
    ASSERT_TRUE(listening);
  }
  void TearDown() override {
    if (thread) {
      // The device is deleted on its own thread, and the blocking call makes sure that is done
      // before quit() ends the event loop that runs it.
      if (device) QMetaObject::invokeMethod(device, [d = device] { delete d; }, Qt::BlockingQueuedConnection);
      thread->quit();
      // Destroying a QThread that is still running aborts the program, so the thread must have
      // finished before the unique_ptr lets go of it.
      thread->wait();
    }
    DeviceCommandsWorld::TearDown();
  }

  // Declared before the thread, so it is destroyed after it.
  LanNamespace ns;
  std::unique_ptr<QThread> thread;
  FakeLanDevice* device = nullptr;
  bool listening = false;
};

TEST_F(InterpreterLanTest, AnOfflineDeviceIsSwitchedOnItsPrivateAddress) {
  QJsonObject record = deviceJson("d3", "Kitchen", {socketJson("s3", "Kettle")}, false);
  // The record reports the device as not alive but carries an address with port, "<address>:8080",
  // and that is what opens the LAN route.
  record.insert("localIP", ns.deviceAddress().toString() + QStringLiteral(":%1").arg(devicePort));
  load({record});
  EXPECT_EQ(say("turn on the kettle"), (IotCommandResult{true, "Turned on Kettle."}));
  const auto got = device->requests();
  ASSERT_EQ(got.size(), 1);
  // The fake device holds the same key id and key that SetUp() stored as the credential for u1, so
  // the signature can be checked.
  EXPECT_TRUE(got[0].signatureOk);
  EXPECT_EQ(got[0].body, R"({"deviceId":"d3","socketId":"s3","status":true})");
  EXPECT_EQ(cachedState("d3", "s3"), true);
}

// Every route is closed: the broker is stopped, SetUp() left the hub switched off and the record
// has no local address. The command counts as accepted, but the cached state stays off and only
// the pending mark says what will happen.
TEST_F(InterpreterRoutesTest, WithNoPathOpenTheCommandIsQueued) {
  broker.stop();
  load(kettleSet(true));
  EXPECT_EQ(say("turn on the kettle"), (IotCommandResult{true, "Saved — Kettle will turn on when you're back online."}));
  const QList<QueuedToggle> queued = runTask(OfflineQueue::instance().items()).value_or(QList<QueuedToggle>{});
  ASSERT_EQ(queued.size(), 1);
  EXPECT_EQ(queued[0].deviceId, "d3");
  EXPECT_EQ(cachedState("d3", "s3"), false);
  EXPECT_EQ(say("is the kettle on"), (IotCommandResult{true, "Kettle will turn on when you're back online."}));
}
