/*
 * Serves the provider configuration, one hub's device tokens, an install and a provider test. What
 * can change sits behind shared pointers that the handlers hold together, so a PUT or POST shows
 * in the next GET, and the state lives as long as the routes do. The install answer is fixed, and
 * the test answer depends on the request alone.
 */
#include "demo_use_ai_provider.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

FakeReply useAiDemoOk(const QJsonValue& data = QJsonObject()) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
}

QString useAiDemoDaysAhead(int days) {
  return QDateTime::currentDateTimeUtc().addDays(days).toString(Qt::ISODateWithMs);
}

}  // namespace

void addUseAiProviderDemo(FakeBackend& backend) {
  // The account answers with a model on the study desktop until the page saves another choice.
  auto config = std::make_shared<QJsonObject>(QJsonObject{{"provider", "local"},
                                                          {"providerName", "My computer"},
                                                          {"model", "qwen2.5:7b"},
                                                          {"hostDeviceId", "demo-desk"},
                                                          {"backend", "ollama"},
                                                          {"useDeviceControl", true}});
  backend.on("GET", "/AiProvider/config", [config](const RecordedRequest&) { return useAiDemoOk(*config); });
  backend.on("PUT", "/AiProvider/config", [config](const RecordedRequest& r) {
    const QJsonObject sent = r.json();
    // The new configuration starts empty instead of being merged into the old one, so a field the
    // page leaves out, such as hostDeviceId after leaving a local model, is gone from the next
    // GET.
    QJsonObject next{{"provider", sent.value("provider")}, {"useDeviceControl", sent.value("useDeviceControl")}};
    for (const char* key : {"model", "hostDeviceId", "backend"})
      if (sent.contains(QLatin1String(key))) next.insert(QLatin1String(key), sent.value(QLatin1String(key)));
    // Only a flag and a masked ending are stored: a key ending in 1234 is read back as four dots
    // and 1234.
    if (sent.contains("apiKey")) {
      next.insert("hasApiKey", true);
      next.insert("apiKeyMasked", QStringLiteral("••••") + sent.value("apiKey").toString().right(4));
    }
    *config = next;
    return useAiDemoOk();
  });

  const QString tokens = QStringLiteral("/AiProvider/hosts/demo-kitchen-hub/device-token");
  auto list = std::make_shared<QJsonArray>(QJsonArray{
      QJsonObject{{"sessionId", "demo-hub-session"}, {"deviceId", "demo-kitchen-hub"}, {"deviceName", "Kitchen hub"},
                  {"expiresAt", useAiDemoDaysAhead(90)}},
      QJsonObject{{"sessionId", "demo-hub-session-2"}, {"deviceId", "demo-kitchen-hub"}, {"deviceName", ""},
                  {"expiresAt", useAiDemoDaysAhead(12)}}});
  backend.on("GET", tokens, [list](const RecordedRequest&) { return useAiDemoOk(QJsonObject{{"tokens", *list}}); });
  auto minted = std::make_shared<int>(0);
  backend.on("POST", tokens, [list, minted](const RecordedRequest& r) {
    // Counted up before use, so the first new token is number 1. A DELETE does not reset the
    // count, so minting again after one gives number 2 and a session id the page has not seen.
    ++*minted;
    // A new token replaces the hub's current one.
    *list = QJsonArray{QJsonObject{{"sessionId", QStringLiteral("demo-hub-session-new-%1").arg(*minted)},
                                   {"deviceId", "demo-kitchen-hub"},
                                   {"deviceName", r.json().value("deviceName").toString()},
                                   {"expiresAt", useAiDemoDaysAhead(180)}}};
    // The token's text is in this answer alone; the list holds its session id, name and expiry.
    return useAiDemoOk(QJsonObject{{"deviceToken", QStringLiteral("hubdev_demo_%1_7Qm2x9LpV4").arg(*minted)}});
  });
  backend.on("DELETE", tokens, [list](const RecordedRequest&) {
    *list = QJsonArray{};
    return useAiDemoOk();
  });
  backend.on("POST", "/AiProvider/hosts/demo-kitchen-hub/install-and-run", useAiDemoOk());

  backend.on("POST", "/AiProvider/test", [](const RecordedRequest& r) {
    const QString provider = r.json().value("provider").toString();
    // A failed test is still a successful request: the envelope says success and the inner ok is
    // false.
    if (provider == u"hub")
      return useAiDemoOk(QJsonObject{{"ok", false}, {"error", "The Kitchen hub is offline."}});
    return useAiDemoOk(QJsonObject{{"ok", true}, {"sample", QStringLiteral("Hello from %1! How can I help today?").arg(provider)}});
  });
}
