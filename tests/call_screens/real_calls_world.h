#pragma once

// Real calls in this process: the signed-in user ("me") and the people the
// test brings, each with a call manager of their own, the test cameras and
// tones, on the fake backend's call hub. Media stays on the loopback address.

#include "call_screens_world.h"

#include "core/config/app_env.h"
#include "support/call_test_host.h"
#include "support/fake_call_hub.h"

#include <QHash>
#include <QJsonArray>
#include <QPair>

#include <memory>

class RealCallsWorld : public CallScreensWorld {
protected:
  QJsonObject extraSettings() const override { return {{"callCapture", "test"}, {"iceLocalAddresses", "127.0.0.1"}}; }
  QString accessToken() const override { return FakeCallHub::jwtFor("me"); }

  void SetUp() override {
    hub.serveIceConfig(QJsonObject{{"iceServers", QJsonArray{}}});
    backend.on("GET", "/User/get", [this](const RecordedRequest& r) {
      static const QHash<QString, QPair<QString, QString>> people{
          {"me", {"Ada", "Lovelace"}}, {"dana", {"Dana", "Ray"}}, {"eli", {"Eli", "Moss"}}};
      const QString user = hub.userOfRequest(r);
      const auto name = people.value(user, {"Someone", ""});
      return FakeReply::json(QJsonObject{
          {"success", true}, {"data", QJsonObject{{"id", user}, {"firstName", name.first}, {"lastName", name.second}}}});
    });
    CallScreensWorld::SetUp();
  }

  // Someone else's side of the call: their microphone's tone and their
  // camera's colour, signed in on the same hub.
  static std::unique_ptr<CallManager> person(const QString& id, const QString& tone, const QString& camera) {
    return std::make_unique<CallManager>(
        std::make_unique<CallTestHost>(id, FakeCallHub::jwtFor(id), AppEnv::apiBaseUrl(), tone, camera));
  }
  static bool connected(CallManager& m) { return m.phase() == CallPhase::inCall && m.statusMessage() == u"Connected"; }

  FakeCallHub hub{backend};
};
