// Naming the sockets of a power strip: the count read from the route and the
// server, the pins it accepts, what is created, and the strip's restart.

#include "support/device_screen_world.h"

#include "features/devices/presentation/controller/add_socket_controller.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace {

// One integer, onServer, stands in for the strip's contents: an add raises it and the socket list
// is built from it, so a page that reads the list after an add sees the new socket. The bodies of
// adds are not stored; tests read them from the request log.
class AddSocketTest : public DeviceScreenWorld {
protected:
  void SetUp() override {
    DeviceScreenWorld::SetUp();
    deviceHub.onInvoke("RestartDeviceRequest", HubAnswer::ok());
    backend.on("POST", "/socket/add", [this](const RecordedRequest&) {
      ++onServer;
      return envelope(QJsonObject{});
    });
    backend.on("GET", "/socket/getByExtensionId", [this](const RecordedRequest&) {
      QJsonArray sockets;
      // Ids run from 1, so onServer = 2 lists the sockets "1" and "2".
      for (int i = 0; i < onServer; ++i) sockets.append(QJsonObject{{"SocketId", QString::number(i + 1)}});
      return envelope(QJsonObject{{"Sockets", sockets}});
    });
    strips(std::nullopt);
  }
  // nullopt leaves the key out altogether, while a value of the wrong kind, such as "x" or 4.5, is
  // passed on as it is; the two are separate cases for the reader.
  void strips(const std::optional<QJsonValue>& socketCount) {
    QJsonObject strip{{"deviceId", "e1"}};
    if (socketCount) strip.insert("socketCount", *socketCount);
    backend.on("GET", "/extension/getByUserId", envelope(QJsonObject{{"extensions", QJsonArray{strip}}}));
  }
  // The ports capture the fixture, so the page must not outlive it. Waiting for loading to end
  // settles the count and the proposed pin before a test looks at them.
  std::unique_ptr<AddSocketController> page(const QVariant& arguments) {
    AddSocketPorts ports;
    ports.goDashboard = [this] { ++homes; };
    ports.showMessage = [this](QString text) { snacks.append(text); };
    auto c = std::make_unique<AddSocketController>(std::move(ports));
    c->applyRouteArguments(arguments);
    EXPECT_TRUE(waitFor([&] { return !c->loading(); }));
    return c;
  }
  // An invalid QVariant stands for a route without a count, so the key is omitted, not sent as
  // null.
  static QVariantMap route(const QVariant& count = {}) {
    QVariantMap m{{"extensionId", "e1"}, {"deviceName", "Desk"}};
    if (count.isValid()) m.insert("expectedSocketCount", count);
    return m;
  }

  int onServer = 0;
  int homes = 0;
  QStringList snacks;
};

}  // namespace

TEST(AddSocketCount, CoercesWholePositiveCountsOnly) {
  struct Case {
    QVariant value;
    std::optional<int> count;
  };
  // Numbers lose their fraction before the check for a positive value: 4.7 gives 4, but 0.5
  // becomes 0 and is refused. Text is trimmed and must be a whole number, so " 6 " passes and
  // "4.0" does not. A bool is not taken as 1, and 1e12 does not fit an int.
  const QList<Case> cases = {
      {4, 4},       {4.0, 4},           {4.7, 4},   {"4", 4},         {" 6 ", 6}, {0, std::nullopt},
      {-1, std::nullopt}, {0.5, std::nullopt}, {"four", std::nullopt}, {"4.0", std::nullopt},
      {"0", std::nullopt}, {QVariant(), std::nullopt}, {true, std::nullopt}, {1e12, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AddSocketController::coerceCount(c.value), c.count) << c.value.toString().toStdString();
}

TEST_F(AddSocketTest, TheMaximumIsTheLargerOfRouteAndServerElseWhatIsConfigured) {
  struct Case {
    QVariant routeCount;
    std::optional<QJsonValue> serverCount;
    int configured;
    int maximum;
    bool home;
  };
  // An unusable count on one side leaves the other to decide: "4" with "x" gives 4. With neither,
  // an empty strip gets 2, and one with 3 sockets gets 3, which makes it full and sends the page
  // home.
  const QList<Case> cases = {
      {4, 6, 0, 6, false},
      {6, 4, 0, 6, false},
      {"4", "x", 1, 4, false},
      {QVariant(), std::nullopt, 0, 2, false},
      {QVariant(), std::nullopt, 3, 3, true},
      {QVariant(), std::nullopt, 4, 4, true},
      {QVariant(), 4.5, 0, 2, false},
      {QVariant(), "3", 0, 3, false},
  };
  for (const Case& c : cases) {
    // The server state has to be in place before page(), which loads it.
    onServer = c.configured;
    homes = 0;
    snacks.clear();
    strips(c.serverCount);
    auto p = page(route(c.routeCount));
    EXPECT_EQ(p->maximum(), c.maximum) << c.routeCount.toString().toStdString() << " " << c.configured;
    EXPECT_EQ(homes, c.home ? 1 : 0);
    if (c.home) {
      EXPECT_EQ(snacks, QStringList{QStringLiteral("Maximum of %1 sockets reached").arg(c.maximum)});
    } else {
      // The proposed pin is the one after those configured: 1 of 4 configured proposes "2".
      EXPECT_EQ(p->caption(), QStringLiteral("%1/%2 configured").arg(c.configured).arg(c.maximum));
      EXPECT_EQ(p->pin(), QString::number(c.configured + 1));
    }
  }
}

TEST_F(AddSocketTest, OnlyAPinFromOneToTheMaximumIsSent) {
  struct Case {
    const char* pin;
    std::optional<QString> sent;  // none: refused
  };
  // An empty pin falls back to the proposed one, here 1, and " 3 " is trimmed. "2.5" is refused,
  // not cut to 2 as a count would be.
  const QList<Case> cases = {{"0", std::nullopt}, {"5", std::nullopt}, {"x", std::nullopt},
                             {"2.5", std::nullopt}, {"", "1"}, {" 3 ", "3"}};
  for (const Case& c : cases) {
    // An accepted add raises onServer, so without this reset the case after "" would start with
    // one socket configured.
    onServer = 0;
    snacks.clear();
    backend.clearLog();
    auto p = page(route(4));
    p->setName(" Lamp ");
    p->setPin(c.pin);
    ASSERT_TRUE(runTask(p->submit(), Millis(10000)));
    const auto added = backend.requestsTo("/socket/add");
    if (!c.sent) {
      EXPECT_TRUE(added.isEmpty()) << c.pin;
      EXPECT_EQ(snacks, QStringList{"Pin must be between 1 and 4"}) << c.pin;
      continue;
    }
    ASSERT_EQ(added.size(), 1) << c.pin;
    EXPECT_EQ(added[0].query.toString(), "userId=u1&extensionId=e1");
    // The body is compared as bytes, which fixes the key order, the pin as text, the trimmed name
    // and the icon used when none was chosen.
    EXPECT_EQ(added[0].body, QByteArray(R"({"PinNumber":")") + c.sent->toUtf8() +
                                 R"(","SocketName":"Lamp","Icon":"icon_default","Status":true})");
  }
}

TEST_F(AddSocketTest, EachAddRestartsTheStripAndTheLastOneGoesHome) {
  auto p = page(route(4));
  p->setIcon("kettle");
  for (int i = 1; i <= 4; ++i) {
    p->setName(QStringLiteral("Socket %1").arg(i));
    ASSERT_TRUE(runTask(p->submit(), Millis(10000)));
    // The third add is the last one that leaves a pin free, so the form must be ready for another
    // socket.
    if (i == 3) {
      EXPECT_EQ(p->pin(), "4");
      EXPECT_EQ(p->caption(), "3/4 configured");
      EXPECT_TRUE(p->name().isEmpty());
      EXPECT_EQ(p->icon(), "kettle") << "the icon stays for the next one";
    }
  }
  EXPECT_EQ(snacks.last(), "All sockets configured");
  EXPECT_EQ(homes, 1);
  // The restarts reach the hub apart from the submit result, so the test waits for them before
  // reading the log.
  ASSERT_TRUE(deviceHub.waitForInvocations(4));
  QList<HubInvocation> restarts;
  for (const HubInvocation& i : deviceHub.invocations())
    if (i.target == "RestartDeviceRequest") restarts.append(i);
  ASSERT_EQ(restarts.size(), 4);
  ASSERT_EQ(restarts[0].arguments.size(), 1);
  ASSERT_TRUE(restarts[0].arguments[0].isString()) << "one argument, the JSON text";
  // Parsing the text first keeps the check independent of its spacing.
  EXPECT_EQ(QJsonDocument::fromJson(restarts[0].arguments[0].toString().toUtf8()).object(),
            (QJsonObject{{"deviceId", "e1"}}));
}

TEST_F(AddSocketTest, NoStripOrNoNameSendsNothing) {
  // Text in place of a map yields no strip id, even though it contains one.
  auto none = page(QVariant(QStringLiteral("extensionId=e1")));
  EXPECT_FALSE(none->caption());
  EXPECT_EQ(none->pin(), "1");
  none->setName("Lamp");
  ASSERT_TRUE(runTask(none->submit()));
  EXPECT_EQ(snacks, QStringList{"Add socket failed"});

  snacks.clear();
  auto unnamed = page(route(4));
  unnamed->setName("  ");
  ASSERT_TRUE(runTask(unnamed->submit()));
  EXPECT_EQ(snacks, QStringList{"Enter a socket name"});
  // The log is not cleared between the two pages, so this covers both.
  EXPECT_TRUE(backend.requestsTo("/socket/add").isEmpty());
}
