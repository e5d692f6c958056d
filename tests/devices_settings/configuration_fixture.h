#pragma once

// The configuration page's controller (and its screen) against the TLS fake
// backend, with its ports recorded: the reset's confirmation and Wi-Fi name
// as scripted, snack bars and pushed routes.

#include "support/test_world.h"

#include "core/services/lan/connectivity_controller.h"
#include "features/settings/presentation/controller/configuration_controller.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

class ConfigurationWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn("u1");
    ConnectivityController::instance().setValue(ConnMode::online);
  }
  void TearDown() override {
    controller.reset();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    TestWorld::TearDown();
  }

  static FakeReply envelope(const QJsonValue& data) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }
  void serve(const QString& path, const QString& key, const QJsonArray& list) {
    backend.on("GET", path, envelope(QJsonObject{{key, list}}));
  }

  ConfigurationPorts recordingPorts() {
    ConfigurationPorts ports;
    ports.confirmReset = [this]() -> QCoro::Task<bool> {
      ++confirmations;
      co_return confirmAnswer;
    };
    ports.wifiName = [this]() -> QCoro::Task<std::optional<QString>> { co_return wifi; };
    ports.showMessage = [this](const QString& text) { messages.append(text); };
    ports.pushRoute = [this](QString route, QVariantMap arguments) -> QCoro::Task<> {
      pushed.append({route, arguments});
      co_return;
    };
    return ports;
  }
  ConfigurationController& make() {
    controller = std::make_unique<ConfigurationController>(recordingPorts());
    return *controller;
  }
  ConfigurationController& loaded() {
    ConfigurationController& c = make();
    EXPECT_TRUE(runTask(c.load(), Millis(10000)));
    return c;
  }
  QStringList ids() const {
    QStringList out;
    for (const ConfigDevice& d : controller->devices()) out << d.type + ":" + d.id;
    return out;
  }

  std::unique_ptr<ConfigurationController> controller;
  int confirmations = 0;
  bool confirmAnswer = true;
  std::optional<QString> wifi;
  QList<std::pair<QString, QVariantMap>> pushed;
};
