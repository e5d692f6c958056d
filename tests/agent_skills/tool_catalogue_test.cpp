/*
 * Checks the tools that buildAgentTools hands to the agent: their listing, how loosely typed
 * arguments are read, and what the device tools reply. A test picks a tool with named and runs it
 * to its end with answer, which gives back the sentence the model would see. The device tests
 * serve a fixed account from the fake backend and replace the toggler of IotCommandService with
 * one that notes the route, so a test can compare the reply with what was switched.
 */
#include "support/test_world.h"

#include "core/local_ai/iot_command_service.h"
#include "core/local_ai/use_cases/agent_skills/agent_tool.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSysInfo>

using namespace agentskills;

namespace {

// Waits up to 15 seconds. A run that yields no value becomes a marker text, so it fails as an
// ordinary mismatch.
QString answer(const ToolImpl& tool, OrderedJson args) {
  return runTask(tool.execute(std::move(args)), Millis(15000)).value_or(QStringLiteral("<no answer>"));
}

// Returns a reference into the list, so the list must outlive its use.
const ToolImpl& named(const QList<ToolImpl>& tools, const char* name) {
  for (const ToolImpl& t : tools)
    if (t.tool.name == QLatin1String(name)) return t;
  // A missing tool ends the test with the name that was looked for.
  throw std::runtime_error(name);
}

TEST(AgentToolCatalogue, NamesDescriptionsAndSchemasAreTheGoldenFile) {
  QFile golden(QStringLiteral(HALVIX_AGENT_SKILLS_DIR "/tool_catalogue.json"));
  ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
  // This JSON type keeps insertion order, so the order of the tools and of their keys is part of
  // what is compared.
  OrderedJson listed = OrderedJson::array();
  const QList<ToolImpl> tools = buildAgentTools();
  ASSERT_EQ(tools.size(), 13);
  for (const ToolImpl& t : tools)
    listed.push_back(OrderedJson{{"name", t.tool.name.toStdString()},
                                 {"description", t.tool.description.toStdString()},
                                 {"parameters", t.tool.parameters}});
  // Compared byte for byte: compact JSON and one closing newline. A changed word in a description
  // or a reordered tool means the golden file must change with it.
  EXPECT_EQ(QByteArray::fromStdString(listed.dump()) + '\n', golden.readAll());
}

TEST(AgentToolArguments, EveryJsonShapeReadsAsText) {
  // Strings are trimmed and a blank one counts as missing. An array gives its first element. In an
  // object "value" wins over "text" and "id" although it stands last, and the blank "query" is
  // passed over. With no familiar key the first usable entry is taken, so a null "x" gives way to
  // "y".
  const struct {
    OrderedJson value;
    std::optional<QString> text;
  } cases[] = {
      {OrderedJson(), std::nullopt},
      {OrderedJson("  kitchen plug \n"), QStringLiteral("kitchen plug")},
      {OrderedJson("   "), std::nullopt},
      {OrderedJson(12), QStringLiteral("12")},
      {OrderedJson(3.5), QStringLiteral("3.5")},
      {OrderedJson(true), QStringLiteral("true")},
      {OrderedJson::array(), std::nullopt},
      {OrderedJson::array({"kitchen plug", "other"}), QStringLiteral("kitchen plug")},
      {OrderedJson{{"name", "kitchen plug"}}, QStringLiteral("kitchen plug")},
      {OrderedJson{{"id", 7}, {"text", "b"}, {"query", " "}, {"value", "a"}}, QStringLiteral("a")},
      {OrderedJson{{"x", OrderedJson()}, {"y", "first"}}, QStringLiteral("first")},
      {OrderedJson::object(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(coerceString(c.value), c.text) << c.value.dump();
}

class AgentDeviceTools : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    // Two devices with three sockets. The sockets of the strip are addressed by their own names;
    // the socket of d2 has none and goes by the device name, Heater.
    const QJsonArray devices{
        QJsonObject{{"deviceId", "d1"},
                    {"deviceName", "Kitchen strip"},
                    {"isAlive", true},
                    {"sockets", QJsonArray{QJsonObject{{"id", "s1"}, {"name", "Kitchen plug"}, {"status", false}},
                                           QJsonObject{{"id", "s2"}, {"name", "Kettle"}, {"status", true}}}}},
        QJsonObject{{"deviceId", "d2"},
                    {"deviceName", "Heater"},
                    {"isAlive", true},
                    {"sockets", QJsonArray{QJsonObject{{"id", "s3"}, {"name", ""}, {"status", false}}}}},
    };
    // In place before signIn, so a fetch made while signing in already finds the devices.
    backend.on("GET", "/extension/getByUserId",
               FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"extensions", devices}}}}));
    signIn();
    IotCommandService& iot = IotCommandService::instance();
    iot.setConnector([]() -> QCoro::Task<> { co_return; });
    // Reports success over the cloud route without sending anything; the note reads like "d1/s1
    // on".
    iot.setToggler([this](IotToggleRequest r) -> QCoro::Task<ToggleOutcome> {
      routed.append(r.deviceId + '/' + r.socketId + (r.on ? " on" : " off"));
      co_return ToggleOutcome{ToggleRoute::cloud};
    });
  }
  // Built with the fixture, before SetUp has signed in, so the tools have to look the devices up
  // when they run.
  QList<ToolImpl> tools = buildAgentTools();
  QStringList routed;
};

TEST_F(AgentDeviceTools, ControlDeviceReadsActionSynonymsAndRefusesOthers) {
  const ToolImpl& control = named(tools, "control_device");
  // The action is trimmed and its case ignored, and the device may come as an array or an object,
  // since coerceString reads those too.
  EXPECT_EQ(answer(control, {{"device", OrderedJson::array({"kitchen plug"})}, {"action", " TURN_ON "}}),
            QStringLiteral("Turned on Kitchen plug."));
  EXPECT_EQ(answer(control, {{"device", {{"name", "kitchen plug"}}}, {"action", "Disable"}}), QStringLiteral("Turned off Kitchen plug."));
  EXPECT_EQ(answer(control, {{"device", "kettle"}, {"action", true}}), QStringLiteral("Turned on Kettle."));
  EXPECT_EQ(routed, (QStringList{"d1/s1 on", "d1/s1 off", "d1/s2 on"}));
  // The boolean true was accepted above, but 1, "1" and "yes" are not guessed at, and neither is a
  // missing action.
  for (const OrderedJson& refused : {OrderedJson("1"), OrderedJson("yes"), OrderedJson(1), OrderedJson()})
    EXPECT_EQ(answer(control, {{"device", "kettle"}, {"action", refused}}), QStringLiteral("Error: action must be \"on\" or \"off\"."));
  EXPECT_EQ(answer(control, {{"device", "  "}, {"action", "on"}}), QStringLiteral("Error: device is required."));
  EXPECT_EQ(answer(control, {{"device", "garage door"}, {"action", "on"}}),
            QStringLiteral("I could not find a device matching that name."));
  routed.clear();
  // A phrase for the whole home matches no device name and selects the three sockets. Heater is
  // among them although it is reported as off.
  EXPECT_EQ(answer(control, {{"device", " Turn off the WHOLE house "}, {"action", "off"}}), QStringLiteral("Turned off all devices."));
  EXPECT_EQ(routed.size(), 3);
}

TEST_F(AgentDeviceTools, StatusAndListAnswerWithoutSwitching) {
  const QString listed = answer(named(tools, "list_devices"), OrderedJson::object());
  EXPECT_EQ(listed, QStringLiteral("You can control: Kitchen plug, Kettle, Heater."));
  // A blank device and a missing one both fall back to the full list.
  EXPECT_EQ(answer(named(tools, "get_device_status"), {{"device", ""}}), listed);
  EXPECT_EQ(answer(named(tools, "get_device_status"), OrderedJson::object()), listed);
  EXPECT_EQ(answer(named(tools, "get_device_status"), {{"device", "kettle"}}), QStringLiteral("Kettle is on."));
  EXPECT_TRUE(routed.isEmpty());
}

TEST(AgentDeviceInfo, NamesThisSystemAndTheApp) {
  // The temporary list lives until the end of this statement, and answer returns after the run is
  // over, so the reference from named stays valid.
  const QString info = answer(named(buildAgentTools(), "get_device_info"), OrderedJson::object());
  // Locale and app text differ between machines, so they are checked for presence and not for
  // content.
  EXPECT_TRUE(info.startsWith(QStringLiteral("OS: linux ") + QSysInfo::productVersion() + QStringLiteral(". Locale: "))) << info.toStdString();
  EXPECT_TRUE(info.endsWith(QStringLiteral("."))) << info.toStdString();
  EXPECT_TRUE(info.contains(QStringLiteral(". App: "))) << info.toStdString();
}

// Without signIn there is no account to list devices from.
class AgentToolsSignedOut : public TestWorld {};

TEST_F(AgentToolsSignedOut, DeviceToolsAnswerThatThereAreNoDevices) {
  const QList<ToolImpl> tools = buildAgentTools();
  EXPECT_EQ(answer(named(tools, "list_devices"), OrderedJson::object()), QStringLiteral("I could not find any devices on your account."));
  // The empty account is reported before the name is matched; otherwise "x" would get the answer
  // for an unknown device.
  EXPECT_EQ(answer(named(tools, "control_device"), {{"device", "x"}, {"action", "on"}}),
            QStringLiteral("I could not find any devices on your account."));
}

}  // namespace
