/*
 * Signs a user in, sets the app online and builds the controller with lambdas in place of its
 * dialogs, navigation and snack bars. A test sets the backend's replies first, calls open(), which
 * runs events until the load has ended, and then passes the controller's tasks to run(). Scripted
 * input goes in through answers, newName and sheetResult, and what the controller did is read from
 * the string lists and closed. One controller lives at a time: another open() destroys the
 * previous one, but the recorded lists keep growing across both.
 */
#pragma once

// The device configuration page's controller against the TLS fake backend
// and the fake device hub, with its ports recorded: confirmations answered
// as scripted, snack bars, pushed routes and the page's close result.

#include "support/fake_hub.h"
#include "support/test_world.h"

#include "core/services/lan/connectivity_controller.h"
#include "core/services/realtime/signalr_service.h"
#include "features/devices/presentation/controller/device_config_controller.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTest>
#include <QVariantMap>

#include <deque>
#include <memory>
#include <optional>

class DeviceConfigWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn();
    ConnectivityController::instance().setValue(ConnMode::online);
  }
  void TearDown() override {
    // The controller goes while the backend and hub still stand, and the event rounds below let
    // work queued by its end run before the world is taken down.
    controller.reset();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    TestWorld::TearDown();
  }

  static FakeReply envelope(const QJsonValue& data) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }
  static QJsonObject strip(const QString& id, const QString& name, QJsonArray sockets = {}, bool alive = true) {
    return QJsonObject{{"deviceId", id}, {"deviceName", name}, {"isActive", true}, {"isAlive", alive},
                       {"sockets", sockets}};
  }
  static QJsonObject socket(const QString& id, const QString& name, bool on, std::optional<int> pin = 1,
                            const QString& icon = {}) {
    QJsonObject s{{"id", id}, {"name", name}, {"status", on}};
    // An empty optional leaves the key out altogether, which is not the same as sending a null
    // pin.
    if (pin) s.insert("pinNumber", *pin);
    if (!icon.isEmpty()) s.insert("icon", icon);
    return s;
  }
  void serveStrips(const QJsonArray& strips) {
    backend.on("GET", "/extension/getByUserId", envelope(QJsonObject{{"extensions", strips}}));
  }

  DeviceConfigPorts recordingPorts() {
    DeviceConfigPorts ports;
    ports.confirm = [this](QString title, QString body) -> QCoro::Task<bool> {
      confirmations << title + " | " + body;
      // An empty queue means yes, so a test scripts answers just where it wants a refusal.
      const bool yes = answers.empty() ? true : answers.front();
      if (!answers.empty()) answers.pop_front();
      co_return yes;
    };
    ports.askDeviceName = [this](QString current, QString error) -> QCoro::Task<std::optional<QString>> {
      askedNames << current;
      nameErrors << error;
      // After a refusal the user reads why and cancels.
      const std::optional<QString> name = error.isEmpty() ? newName : std::nullopt;  // a copy: co_return would move the member
      co_return name;
    };
    ports.editSocket = [this](QString name, QString icon) -> QCoro::Task<std::optional<SocketEdit>> {
      sheets << name + " | " + icon;
      // Copied so that the same result is given each time the sheet opens. An empty optional
      // stands for a cancelled sheet.
      const std::optional<SocketEdit> edit = sheetResult;
      co_return edit;
    };
    ports.push = [this](QString route, QVariantMap arguments) -> QCoro::Task<> {
      pushed << route + " " + QJsonDocument(QJsonObject::fromVariantMap(arguments)).toJson(QJsonDocument::Compact);
      co_return;
    };
    ports.close = [this](QVariant result) { closed = result; };
    ports.showMessage = [this](QString text) { snacks << text; };
    return ports;
  }

  // A controller that read `args` and finished its first load.
  DeviceConfigController& open(const QVariantMap& args) {
    controller = std::make_unique<DeviceConfigController>(recordingPorts());
    controller->start(args);
    // A load that hangs is reported as a failure, but the controller is still returned, so the
    // test goes on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller->loading(); }, 10000)) << "the load did not finish";
    return *controller;
  }
  static QVariantMap stripArgs(const QString& id = "e1") {
    return {{"deviceId", id}, {"deviceName", "Strip"}, {"deviceType", "extension"}, {"isOwner", true}};
  }
  bool waitFor(const std::function<bool()>& done, int ms = 5000) { return QTest::qWaitFor(done, ms); }
  // Runs a controller task to its end.
  void run(QCoro::Task<> task) { ASSERT_TRUE(runTask(std::move(task), Millis(10000))); }

  // Declared before the controller, so it is destroyed after it.
  FakeHub deviceHub{backend, QStringLiteral("/SignalRConnectionHub")};
  std::unique_ptr<DeviceConfigController> controller;
  std::deque<bool> answers;
  std::optional<QString> newName;
  std::optional<SocketEdit> sheetResult;
  QStringList confirmations, askedNames, nameErrors, sheets, pushed, snacks;
  // Empty until the close port has run, which keeps a page that stayed open apart from one closed
  // with an empty result.
  std::optional<QVariant> closed;
};
