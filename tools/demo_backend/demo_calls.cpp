#include "demo_calls.h"

#include <QJsonArray>

std::unique_ptr<FakeCallHub> addCallsDemo(FakeBackend& backend, DemoUsers::UserOf userOf) {
  auto hub = std::make_unique<FakeCallHub>(backend);
  hub->setUserResolver(std::move(userOf));
  hub->serveIceConfig(QJsonObject{{"iceServers", QJsonArray{}}, {"credentialTtlSeconds", 3600}});
  return hub;
}

QJsonObject withDemoCallSettings(QJsonObject settings) {
  settings.insert("callCapture", "test");
  settings.insert("iceLocalAddresses", "127.0.0.1");
  return settings;
}
