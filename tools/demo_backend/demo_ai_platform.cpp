#include "demo_ai_platform.h"

#include "demo_plan.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace {

FakeReply aiDemoOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

// The reply, a few words at a time, as the platform's events.
FakeReply aiDemoStream(const QString& question) {
  const QString reply = question.trimmed().isEmpty()
                            ? QStringLiteral("Hello! Ask me about your devices, rooms or energy use.")
                            : QStringLiteral("You asked: \"%1\". In the demo every device is fine, the living room "
                                             "lamp is on and today's energy use is 4.2 kWh.")
                                  .arg(question.trimmed());
  QList<FakePiece> pieces;
  for (const QString& word : reply.split(QLatin1Char(' '))) {
    const QJsonObject event{{"delta", word + QLatin1Char(' ')}};
    pieces.append(FakePiece{Millis(60), "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n\n"});
  }
  const QJsonObject result{{"outcome", "Success"}, {"text", reply}, {"model", "halvix-mini"}, {"provider", "halvix"},
                           {"creditsCharged", 1}};
  pieces.append(FakePiece{Millis(60), "data: " + QJsonDocument(result).toJson(QJsonDocument::Compact) + "\n\n"});
  return FakeReply::stream(200, "text/event-stream; charset=utf-8", pieces);
}

QJsonObject aiDemoPrice(const char* currency, int monthly, int yearly) {
  return {{"currencyISO", currency}, {"monthlyMinor", monthly}, {"yearlyMinor", yearly}};
}

}  // namespace

void addDemoAiPlatform(FakeBackend& backend, DemoPlanRef plan) {
  // The plan's credits as the subscription page shows them (DemoPlan).
  backend.on("GET", "/AiProvider/credits", [plan](const RecordedRequest&) {
    return aiDemoOk(QJsonObject{{"PlanKey", plan->planKey}, {"MonthlyTotal", plan->allowance()},
                                {"MonthlyUsed", plan->monthlyUsed()}, {"MonthlyRemaining", plan->monthlyRemaining()},
                                {"Purchased", plan->purchased}, {"TotalRemaining", plan->totalRemaining()},
                                {"TokensPerCredit", 100}});
  });
  backend.on("GET", "/AiPlatform/credits", [plan](const RecordedRequest&) {
    return aiDemoOk(QJsonObject{{"allowanceCredits", plan->allowance()}, {"allowanceUsed", plan->monthlyUsed()},
                                {"allowanceRemaining", plan->monthlyRemaining()}, {"purchasedCredits", plan->purchased},
                                {"totalAvailable", plan->totalRemaining()}});
  });
  backend.on("GET", "/AiProvider/credits/packs",
             FakeReply::json(QJsonArray{
                 QJsonObject{{"Id", "pack-500"}, {"Name", "500 credits"}, {"Credits", 500}, {"GbpMinor", 499},
                             {"UsdMinor", 599}, {"EurMinor", 549}},
                 QJsonObject{{"Id", "pack-2000"}, {"Name", "2,000 credits"}, {"Credits", 2000}, {"GbpMinor", 1499},
                             {"UsdMinor", 1799}, {"EurMinor", 1699}, {"Highlighted", true}}}));
  backend.on("POST", "/AiProvider/credits/purchase", [plan](const RecordedRequest& r) {
    const int credits = r.json().value("packId").toString() == "pack-2000" ? 2000 : 500;
    plan->purchased += credits;
    return aiDemoOk(QJsonObject{{"paid", true}, {"credits", credits}, {"walletBalanceMinor", 2501},
                                {"currency", r.json().value("currency").toString("GBP")}});
  });

  backend.on("GET", "/AiSelection",
             aiDemoOk(QJsonObject{{"active", QJsonObject{{"source", "byo"}, {"providerId", "openai"},
                                                         {"modelId", "openai:gpt-4.1"}, {"accountId", "my-openai-key"}}},
                                  {"chain", QJsonArray{QJsonObject{{"source", "managed"}, {"providerId", "halvix"},
                                                                   {"modelId", "halvix-pro"}}}},
                                  {"useDeviceControl", true}}));
  backend.on("PUT", "/AiSelection", aiDemoOk(QJsonObject{}));
  backend.on("GET", "/AiSelection/available",
             aiDemoOk(QJsonObject{
                 {"managed", QJsonArray{QJsonObject{{"source", "managed"}, {"providerId", "halvix"},
                                                    {"providerName", "Halvix AI"},
                                                    {"models", QJsonArray{"halvix-mini", "halvix-pro"}}}}},
                 {"byo", QJsonArray{}},
                 {"local", QJsonArray{}},
                 {"locked", QJsonArray{QJsonObject{{"providerId", "openai"}, {"providerName", "OpenAI"},
                                                   {"reason", "needs_own_key"}}}}}));
  backend.on("GET", "/Plans",
             FakeReply::json(QJsonArray{
                 QJsonObject{{"key", "free"}, {"name", "Free"}, {"limits", QJsonObject{{"aiMonthlyCredits", 200}}},
                             {"prices", QJsonArray{aiDemoPrice("GBP", 0, 0)}}},
                 QJsonObject{{"key", "normal"}, {"name", "Home"}, {"limits", QJsonObject{{"aiMonthlyCredits", 2000}}},
                             {"prices", QJsonArray{aiDemoPrice("GBP", 499, 4990), aiDemoPrice("USD", 599, 5990)}}},
                 QJsonObject{{"key", "pro"}, {"name", "Pro"}, {"limits", QJsonObject{{"aiMonthlyCredits", 10000}}},
                             {"prices", QJsonArray{aiDemoPrice("GBP", 1299, 12990)}}}}));
  // The last 30 days are this month's use; the shorter windows get a share
  // of the allowance.
  backend.on("GET", "/AiPlatform/usage/windows", [plan](const RecordedRequest&) {
    const int all = plan->allowance();
    const auto share = [all](int part) { return all < 0 ? -1 : all / part; };
    return aiDemoOk(QJsonObject{
        {"windows", QJsonArray{QJsonObject{{"window", "5h"}, {"credits", 40}, {"requests", 12},
                                           {"allowanceCredits", share(20)}, {"secondsRemaining", 7200}},
                               QJsonObject{{"window", "7d"}, {"credits", 610}, {"requests", 140},
                                           {"allowanceCredits", share(4)}, {"secondsRemaining", 259200}},
                               QJsonObject{{"window", "30d"}, {"credits", plan->monthlyUsed()}, {"requests", 388},
                                           {"allowanceCredits", all}, {"secondsRemaining", 1036800}}}},
        {"balance", QJsonObject{{"allowanceCredits", all}, {"totalAvailable", plan->totalRemaining()}}}});
  });
  backend.on("GET", "/AiPlatform/nodes/presence", FakeReply::json(QJsonArray{}));

  backend.on("GET", "/AiProvider/chain", aiDemoOk(QJsonObject{{"chain", QJsonArray{}}, {"disableManagedFallback", false}}));
  backend.on("PUT", "/AiProvider/chain", aiDemoOk(QJsonObject{}));
  backend.on("PUT", "/AiProvider/config", aiDemoOk(QJsonObject{}));
  backend.on("GET", "/AiProvider/catalog",
             aiDemoOk(QJsonObject{{"value", QJsonArray{
                 QJsonObject{{"id", "openai"}, {"displayName", "OpenAI"}, {"kind", "openai"},
                             {"defaultModel", "gpt-4o-mini"}, {"suggestedModels", QJsonArray{"gpt-4o-mini", "gpt-4o"}}},
                 QJsonObject{{"id", "local"}, {"displayName", "This computer"}, {"kind", "local"},
                             {"requiresApiKey", false}, {"requiresBaseUrl", true},
                             {"defaultBaseUrl", "http://127.0.0.1:11434"}},
                 QJsonObject{{"id", "anthropic"}, {"displayName", "Anthropic"}, {"kind", "anthropic"},
                             {"suggestedModels", QJsonArray{"claude-sonnet-4-5", "claude-3-5-haiku-latest"}}},
                 QJsonObject{{"id", "gemini"}, {"displayName", "Google Gemini"}, {"kind", "gemini"},
                             {"suggestedModels", QJsonArray{"gemini-2.5-flash", "gemini-2.5-pro", "gemini-2.0-flash"}}}}}}));
  backend.on("GET", "/AiProvider/health",
             aiDemoOk(QJsonObject{{"providers", QJsonArray{QJsonObject{{"provider", "halvix"}, {"healthy", true}}}}}));
  backend.on("GET", "/AiProvider/byo-usage", aiDemoOk(QJsonObject{{"Providers", QJsonArray{}}}));
  backend.on("GET", "/AiProvider/shared", FakeReply::json(QJsonArray{}));

  backend.on("POST", "/AiPlatform/chat", [](const RecordedRequest& r) {
    return aiDemoOk(QJsonObject{{"outcome", "Success"},
                                {"text", QStringLiteral("Here is what I know about \"%1\": everything looks fine.")
                                             .arg(r.json().value("message").toString())},
                                {"model", "halvix-mini"}, {"provider", "halvix"}, {"creditsCharged", 1}});
  });
  backend.on("POST", "/AiPlatform/chat/stream",
             [](const RecordedRequest& r) { return aiDemoStream(r.json().value("message").toString()); });
}
