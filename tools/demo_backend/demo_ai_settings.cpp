#include "demo_ai_settings.h"

#include "demo_plan.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

FakeReply settingsDemoOk(const QJsonValue& data = QJsonObject()) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
}

struct SettingsDemoHosts {
  QStringList deskModels{"qwen2.5:7b", "llama3.1:8b"};
  QStringList deskEngines{"ollama", "whisper"};

  QJsonArray json() const {
    QJsonArray engines;
    for (const QString& id : deskEngines) {
      QJsonObject e{{"Id", id}, {"Status", id == u"whisper" ? "installed" : "running"}};
      if (id == u"ollama") e.insert("Models", QJsonArray::fromStringList(deskModels));
      if (id == u"whisper") e.insert("Models", QJsonArray{"small"});
      if (id == u"claude-cli") e.insert("Kind", "cli");
      engines << e;
    }
    return QJsonArray{
        QJsonObject{{"DeviceId", "demo-desk"}, {"Name", "Study desktop"}, {"Os", "linux"}, {"Online", true},
                    {"Backends", engines}, {"LoadedModels", QJsonArray{"qwen2.5:7b"}}},
        QJsonObject{{"DeviceId", "demo-kitchen-hub"}, {"Name", "Kitchen hub"}, {"Os", "linux"}, {"Online", false},
                    {"Backends", QJsonArray{QJsonObject{{"Id", "edge-tts"}, {"Kind", "voice"}, {"Status", "installed"},
                                                        {"Caps", QJsonObject{{"Tts", true}}}}}},
                    {"LoadedModels", QJsonArray{}}}};
  }
};

QString settingsDemoText(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// Steps of one job, a little apart, each a "HostJobProgress" to every
// connection of the hub; `done` runs after the last.
void playSettingsJob(FakeHub* hub, const QString& engine, const QString& stage, const QString& model,
                     std::function<void()> done) {
  const QPointer<FakeHub> target(hub);
  const qint64 total = 2'000'000'000;
  for (int step = 0; step <= 10; ++step) {
    QTimer::singleShot(700 * step, hub, [target, engine, stage, model, step, total] {
      if (!target) return;
      const QJsonObject line{{"status", QStringLiteral("pulling %1").arg(model)}, {"completed", total / 10 * step},
                             {"total", total}};
      target->sendEvent(QStringLiteral("HostJobProgress"),
                        QJsonArray{QJsonObject{{"backend", engine}, {"stage", stage}, {"detail", settingsDemoText(line)}}});
    });
  }
  QTimer::singleShot(700 * 11, hub, [target, engine, done = std::move(done)] {
    if (!target) return;
    done();
    target->sendEvent(QStringLiteral("HostJobProgress"),
                      QJsonArray{QJsonObject{{"backend", engine}, {"stage", "done"}, {"detail", ""}}});
  });
}

}  // namespace

void addAiSettingsDemo(FakeBackend& backend, FakeHub* chatHub, const QString& userId, DemoPlanRef plan) {
  backend.on("GET", "/AiProvider/catalog",
             settingsDemoOk(QJsonObject{{"value", QJsonArray{
                 QJsonObject{{"id", "halvix"}, {"displayName", "Halvix AI"}, {"managed", true}, {"requiresApiKey", false}},
                 QJsonObject{{"id", "openai"}, {"displayName", "OpenAI"}, {"defaultBaseUrl", "https://api.openai.com/v1"},
                             {"defaultModel", "gpt-4o-mini"}, {"suggestedModels", QJsonArray{"gpt-4o-mini", "gpt-4o", "o3-mini"}},
                             {"hint", "Create a key at platform.openai.com."}},
                 QJsonObject{{"id", "anthropic"}, {"displayName", "Claude"}, {"kind", "anthropic"},
                             {"defaultModel", "claude-sonnet-4"}, {"suggestedModels", QJsonArray{"claude-sonnet-4", "claude-haiku-4"}}},
                 QJsonObject{{"id", "custom"}, {"displayName", "Custom endpoint"}, {"requiresApiKey", false},
                             {"requiresBaseUrl", true}},
                 QJsonObject{{"id", "local"}, {"displayName", "My computer"}, {"requiresApiKey", false}}}}}));
  backend.on("GET", "/AiProvider/default-hf-token", settingsDemoOk(QJsonObject{{"token", ""}}));

  auto hosts = std::make_shared<SettingsDemoHosts>();
  backend.on("GET", "/AiProvider/hosts",
             [hosts](const RecordedRequest&) { return settingsDemoOk(QJsonObject{{"value", hosts->json()}}); });
  const QPointer<FakeHub> hub(chatHub);
  backend.on("POST", "/AiProvider/hosts/demo-desk/models/pull", [hosts, hub](const RecordedRequest& r) {
    const QString model = r.json().value("model").toString();
    const QString engine = r.json().value("backend").toString();
    if (hub && !model.isEmpty())
      playSettingsJob(hub, engine, QStringLiteral("pulling"), model, [hosts, model] {
        if (!hosts->deskModels.contains(model)) hosts->deskModels << model;
      });
    return settingsDemoOk();
  });
  const auto install = [hosts, hub](const RecordedRequest& r) {
    const QString engine = r.json().value("backend").toString();
    const QString model = r.json().value("model").toString();
    if (hub && !engine.isEmpty())
      playSettingsJob(hub, engine, QStringLiteral("installing"), model.isEmpty() ? engine : model, [hosts, engine, model] {
        if (!hosts->deskEngines.contains(engine)) hosts->deskEngines << engine;
        if (!model.isEmpty() && !hosts->deskModels.contains(model)) hosts->deskModels << model;
      });
    return settingsDemoOk();
  };
  backend.on("POST", "/AiProvider/hosts/demo-desk/install-and-run", install);
  backend.on("POST", "/AiProvider/hosts/demo-desk/install", install);

  // The plan's credits as the subscription page shows them (DemoPlan).
  backend.on("GET", "/AiProvider/credits", [plan](const RecordedRequest&) {
    return settingsDemoOk(QJsonObject{{"planKey", plan->planKey}, {"monthlyTotal", plan->allowance()},
                                      {"monthlyUsed", plan->monthlyUsed()}, {"monthlyRemaining", plan->monthlyRemaining()},
                                      {"purchased", plan->purchased}, {"totalRemaining", plan->totalRemaining()},
                                      {"tokensPerCredit", 100}});
  });
  backend.on("GET", "/AiProvider/credits/packs",
             settingsDemoOk(QJsonObject{{"value", QJsonArray{
                 QJsonObject{{"id", "pack-500"}, {"name", "Starter"}, {"credits", 500}, {"gbpMinor", 499}, {"usdMinor", 599},
                             {"eurMinor", 549}},
                 QJsonObject{{"id", "pack-2000"}, {"name", "Plus"}, {"credits", 2000}, {"gbpMinor", 1499},
                             {"usdMinor", 1799}, {"eurMinor", 1699}, {"highlighted", true}}}}}));
  backend.on("GET", "/wallet/" + userId,
             settingsDemoOk(QJsonObject{{"wallets", QJsonArray{QJsonObject{{"currencyIso", "GBP"}, {"amountMinor", 320}},
                                                                QJsonObject{{"currencyIso", "USD"}, {"amountMinor", 4250}}}}}));
  backend.on("POST", "/AiProvider/credits/purchase", [plan](const RecordedRequest& r) {
    const QString currency = r.json().value("currency").toString("GBP");
    const int credits = r.json().value("packId").toString() == "pack-2000" ? 2000 : 500;
    plan->purchased += credits;
    return settingsDemoOk(QJsonObject{{"paid", true}, {"credits", credits},
                                      {"walletBalanceMinor", 2651}, {"currency", currency}});
  });
  backend.on("GET", "/AiProvider/voice",
             settingsDemoOk(QJsonObject{{"sttProvider", "local"}, {"sttHostDeviceId", "demo-desk"}, {"ttsProvider", "hub"},
                                        {"ttsHostDeviceId", "demo-kitchen-hub"}, {"voice", "en-GB-SoniaNeural"},
                                        {"language", "en"}}));
  backend.on("PUT", "/AiProvider/voice", settingsDemoOk());
  backend.on("GET", "/AiProvider/shared",
             settingsDemoOk(QJsonObject{{"value", QJsonArray{
                 QJsonObject{{"id", "share-ann"}, {"ownerName", "Ann"}, {"kind", "byo"}, {"providerName", "OpenAI"},
                             {"model", "gpt-4o-mini"}, {"displayName", "Ann's OpenAI"}, {"online", true}}}}}));
  backend.on("GET", "/AiProvider/health", [](const RecordedRequest&) {
    const QString until = QDateTime::currentDateTimeUtc().addSecs(240).toString(Qt::ISODate);
    return settingsDemoOk(QJsonObject{{"providers", QJsonArray{
        QJsonObject{{"provider", "halvix"}, {"healthy", true}},
        QJsonObject{{"provider", "anthropic"}, {"healthy", false}, {"consecutiveFailures", 4}, {"openUntil", until}}}}});
  });
}
