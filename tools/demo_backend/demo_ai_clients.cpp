#include "demo_ai_clients.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

namespace {

FakeReply clientsDemoOk(const QJsonValue& data = QJsonObject()) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
}

QString daysAgo(int days) { return QDateTime::currentDateTimeUtc().addDays(-days).toString(Qt::ISODateWithMs); }
QString daysAhead(int days) { return daysAgo(-days); }

}  // namespace

void addDemoAiClients(FakeBackend& backend, const QString& userId) {
  // Two hosts: the desktop runs local models, the kitchen hub speaks and listens.
  const QJsonArray hosts{
      QJsonObject{{"DeviceId", "demo-desk"},
                  {"Name", "Study desktop"},
                  {"Os", "linux"},
                  {"Online", true},
                  {"Backends", QJsonArray{QJsonObject{{"Id", "ollama"},
                                                      {"Status", "running"},
                                                      {"Models", QJsonArray{"qwen2.5:7b", "llama3.1:8b"}}},
                                          QJsonObject{{"Id", "whisper"}, {"Status", "installed"},
                                                      {"Models", QJsonArray{"small"}}}}},
                  {"LoadedModels", QJsonArray{"qwen2.5:7b"}}},
      QJsonObject{{"DeviceId", "demo-kitchen-hub"},
                  {"Name", "Kitchen hub"},
                  {"Os", "linux"},
                  {"Online", false},
                  {"Backends", QJsonArray{QJsonObject{{"Id", "edge-tts"}, {"Kind", "voice"}, {"Status", "installed"},
                                                      {"Caps", QJsonObject{{"Tts", true}}}}}},
                  {"LoadedModels", QJsonArray{}}}};
  backend.on("GET", "/AiProvider/hosts", clientsDemoOk(QJsonObject{{"value", hosts}}));
  for (const char* job : {"/install", "/install-and-run", "/login/start", "/models/pull", "/models/delete", "/keep-loaded"})
    backend.on("POST", QStringLiteral("/AiProvider/hosts/demo-desk") + QLatin1String(job), clientsDemoOk());
  backend.on("POST", "/AiProvider/sttLanguage/install", clientsDemoOk());
  backend.on("GET", "/AiProvider/sttLanguages", clientsDemoOk(QJsonObject{{"languages", QJsonArray{"en", "de", "fa"}}}));
  backend.on("GET", "/AiProvider/voices",
             clientsDemoOk(QJsonObject{{"voices", QJsonArray{"en-GB-SoniaNeural", "de-DE-KatjaNeural"}}}));
  backend.on("GET", "/AiProvider/voice",
             clientsDemoOk(QJsonObject{{"sttProvider", "host"}, {"sttHostDeviceId", "demo-desk"}, {"ttsProvider", "managed"},
                                       {"voice", "en-GB-SoniaNeural"}, {"language", "en"}}));
  backend.on("PUT", "/AiProvider/voice", clientsDemoOk());
  backend.on("GET", "/AiProvider/hf-token",
             clientsDemoOk(QJsonObject{{"hasUserToken", true}, {"userTokenMasked", "hf_****Qx7"}, {"source", "user"}}));
  backend.on("PUT", "/AiProvider/hf-token", clientsDemoOk());
  backend.on("GET", "/AiProvider/hosts/demo-kitchen-hub/device-token",
             clientsDemoOk(QJsonObject{{"tokens", QJsonArray{QJsonObject{{"sessionId", "demo-hub-session"},
                                                                         {"deviceId", "demo-kitchen-hub"},
                                                                         {"deviceName", "Kitchen hub"},
                                                                         {"expiresAt", daysAhead(90)}}}}}));

  // Products with their plans, and what the demo account holds.
  const QJsonObject assistant{{"id", "prod-assistant"}, {"serviceKey", "ai_assistant"}, {"name", "Home Assistant Plus"},
                              {"description", "More AI credits and longer conversations"}, {"type", "subscription"},
                              {"isActive", true}};
  const QJsonObject cameras{{"id", "prod-cameras"}, {"serviceKey", "camera_ai"}, {"name", "Camera AI"},
                            {"description", "Person and package detection on your cameras"}, {"type", "subscription"},
                            {"isActive", true}};
  backend.on("GET", "/products",
             clientsDemoOk(QJsonArray{
                 QJsonObject{{"product", assistant},
                             {"plans", QJsonArray{QJsonObject{{"id", "plan-monthly"}, {"productId", "prod-assistant"},
                                                              {"name", "Monthly"}, {"durationMonths", 1},
                                                              {"currencyISO", "USD"}, {"priceMinor", 499},
                                                              {"tokensIncluded", 200000}, {"isActive", true}},
                                                  QJsonObject{{"id", "plan-yearly"}, {"productId", "prod-assistant"},
                                                              {"name", "Yearly"}, {"durationMonths", 12},
                                                              {"currencyISO", "USD"}, {"priceMinor", 4999},
                                                              {"tokensIncluded", 2400000}, {"isActive", true}}}}},
                 QJsonObject{{"product", cameras},
                             {"plans", QJsonArray{QJsonObject{{"id", "plan-cam"}, {"productId", "prod-cameras"},
                                                              {"name", "Monthly"}, {"durationMonths", 1},
                                                              {"currencyISO", "USD"}, {"priceMinor", 299},
                                                              {"isActive", true}}}}}}));
  backend.on("GET", "/entitlements/me",
             clientsDemoOk(QJsonArray{QJsonObject{
                 {"id", "ent-1"},
                 {"productId", "prod-assistant"},
                 {"serviceKey", "ai_assistant"},
                 {"name", "Home Assistant Plus"},
                 {"startsAt", daysAgo(20)},
                 {"expiresAt", daysAhead(10)},
                 {"subscription", QJsonObject{{"startsAt", daysAgo(20)}, {"expiresAt", daysAhead(10)}, {"isActive", true}}},
                 {"tokens", QJsonObject{{"totalTokensGranted", 200000}, {"totalTokensUsed", 61250},
                                        {"remainingTokens", 138750}, {"sentTokensUsed", 20400},
                                        {"receivedTokensUsed", 40850}}},
                 {"product", assistant}}}));
  backend.on("POST", "/SubscriptionToken/Create", [](const RecordedRequest&) {
    return clientsDemoOk(QJsonObject{{"token", "demo-subscription-token"},
                                     {"id", "demo-st-1"},
                                     {"scopes", QJsonArray{"camera_ai"}},
                                     {"createdDate", daysAgo(0)},
                                     {"expiresAt", daysAhead(1)},
                                     {"rateLimitPerHour", 600}});
  });

  // One remote MCP server and the MCP access lists.
  backend.on("GET", "/mcp-access/servers",
             clientsDemoOk(QJsonObject{{"servers", QJsonArray{QJsonObject{{"id", "demo-mcp-1"},
                                                                          {"name", "Family calendar"},
                                                                          {"url", "https://mcp.calendar.halvix.test/sse"},
                                                                          {"toolPrefix", "cal"},
                                                                          {"authKind", "bearer"},
                                                                          {"hasSecret", true},
                                                                          {"approvalPolicy", "writes"},
                                                                          {"enabled", true},
                                                                          {"lastCheckedUtc", daysAgo(0)},
                                                                          {"lastCheckOk", true},
                                                                          {"discoveredTools", QJsonArray{"list_events", "add_event"}}}}},
                                       {"max", 10}}));
  backend.on("GET", "/mcp-access/resources",
             clientsDemoOk(QJsonObject{{"resources", QJsonArray{QJsonObject{{"resource", "energy"}, {"label", "Energy use"},
                                                                            {"description", "Meter readings and daily totals"},
                                                                            {"enabled", true}},
                                                                QJsonObject{{"resource", "schedules"}, {"label", "Schedules"},
                                                                            {"supportsWrite", true}, {"enabled", true},
                                                                            {"canWrite", false}}}}}));
  backend.on("GET", "/mcp-access/my-shares",
             clientsDemoOk(QJsonObject{{"shares", QJsonArray{QJsonObject{{"sharedUserId", "demo-user-2"},
                                                                         {"sharedEmail", "riley@halvix.test"},
                                                                         {"deviceId", "demo-lamp"},
                                                                         {"mcpEnabled", true}}}}}));
  backend.on("GET", "/shareabledevices/my-devices",
             clientsDemoOk(QJsonObject{{"devices", QJsonArray{QJsonObject{{"id", "demo-lamp"}, {"name", "Living room lamp"},
                                                                          {"type", "light"}},
                                                              QJsonObject{{"id", "demo-desk"}, {"type", "computer"}}}}}));
  for (const char* path : {"/mcp-access/own", "/mcp-access/share", "/mcp-access/resource"})
    backend.on("PUT", QString::fromLatin1(path), clientsDemoOk());

  // Payments: the currencies and methods offered, and the USD wallet's history.
  backend.on("GET", "/payments/currencies",
             clientsDemoOk(QJsonObject{{"currencies", QJsonArray{"USD", "GBP", "EUR"}},
                                       {"methods", QJsonArray{"stripe", "pay_by_bank"}}}));
  backend.on("GET", QStringLiteral("/wallet/%1/USD/transactions").arg(userId),
             clientsDemoOk(QJsonObject{{"transactions",
                                        QJsonArray{QJsonObject{{"Type", 1}, {"AmountMinor", 5000}, {"CreatedAt", daysAgo(12)},
                                                               {"IdempotencyKey", "demo-topup-1"}},
                                                   QJsonObject{{"Type", 3}, {"AmountMinor", -499}, {"CreatedAt", daysAgo(10)}},
                                                   QJsonObject{{"Type", 2}, {"AmountMinor", -251}, {"CreatedAt", daysAgo(2)}}}}}));
}
