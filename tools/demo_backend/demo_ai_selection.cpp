#include "demo_ai_selection.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

namespace {

FakeReply selectionDemoOk(const QJsonValue& data) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
}

QJsonObject selectionDemoModel(const char* id, const char* name, const char* displayName = "") {
  return {{"id", id}, {"name", name}, {"displayName", displayName}};
}

QString selectionDemoAgo(int seconds) {
  return QDateTime::currentDateTimeUtc().addSecs(-seconds).toString(Qt::ISODateWithMs);
}

}  // namespace

void addDemoAiSelection(FakeBackend& backend) {
  backend.on("GET", "/AiSelection/available",
             selectionDemoOk(QJsonObject{
                 {"managed",
                  QJsonArray{QJsonObject{{"source", "managed"},
                                         {"providerId", "openai"},
                                         {"providerName", "OpenAI"},
                                         {"models", QJsonArray{selectionDemoModel("openai:gpt-4o-mini", "gpt-4o-mini"),
                                                               selectionDemoModel("openai:gpt-4o", "gpt-4o")}}},
                             QJsonObject{{"source", "managed"},
                                         {"providerId", "gemini"},
                                         {"providerName", "Google Gemini"},
                                         {"models", QJsonArray{selectionDemoModel("gemini:gemini-2.5-flash",
                                                                                  "gemini-2.5-flash")}}}}},
                 {"byo", QJsonArray{QJsonObject{{"source", "byo"},
                                                {"providerId", "anthropic"},
                                                {"providerName", "Anthropic"},
                                                {"accountId", "my-anthropic-key"},
                                                {"models", QJsonArray{selectionDemoModel(
                                                                          "anthropic:claude-3-5-sonnet-latest",
                                                                          "claude-3-5-sonnet-latest", "Claude 3.5 Sonnet"),
                                                                      selectionDemoModel(
                                                                          "anthropic:claude-3-5-haiku-latest",
                                                                          "claude-3-5-haiku-latest")}}}}},
                 {"local", QJsonArray{QJsonObject{{"source", "local"},
                                                  {"providerId", "local"},
                                                  {"models", QJsonArray{selectionDemoModel("qwen2.5:7b", "qwen2.5:7b"),
                                                                        selectionDemoModel("llama3.1:8b", "llama3.1:8b")}}}}},
                 {"locked", QJsonArray{QJsonObject{{"providerId", "grok"}, {"providerName", "xAI Grok"},
                                                   {"reason", "needs_upgrade"}},
                                       QJsonObject{{"providerId", "deepseek"}, {"providerName", "DeepSeek"}}}}}));
  // Two hops: the own Anthropic key first, then the managed OpenAI model.
  backend.on("GET", "/AiSelection",
             selectionDemoOk(QJsonObject{
                 {"active", QJsonObject{{"source", "byo"},
                                        {"providerId", "anthropic"},
                                        {"modelId", "anthropic:claude-3-5-sonnet-latest"},
                                        {"accountId", "my-anthropic-key"}}},
                 {"chain", QJsonArray{QJsonObject{{"source", "managed"}, {"providerId", "openai"},
                                                  {"modelId", "openai:gpt-4o"}}}},
                 {"useDeviceControl", true}}));
  backend.on("PUT", "/AiSelection", selectionDemoOk(QJsonObject{}));

  // Three hops over the two hosts of the demo account.
  backend.on("GET", "/AiProvider/chain",
             selectionDemoOk(QJsonObject{
                 {"chain", QJsonArray{QJsonObject{{"provider", "local"}, {"hostDeviceId", "demo-desk"},
                                                  {"backend", "ollama"}, {"model", "qwen2.5:7b"}},
                                      QJsonObject{{"provider", "openai"}, {"model", "gpt-4o-mini"}, {"hasApiKey", true}},
                                      QJsonObject{{"provider", "local"}, {"hostDeviceId", "demo-kitchen-hub"},
                                                  {"backend", "edge-tts"}}}},
                 {"disableManagedFallback", false}}));
  backend.on("PUT", "/AiProvider/chain", selectionDemoOk(QJsonObject{}));

  backend.on("GET", "/AiPlatform/nodes/presence",
             selectionDemoOk(QJsonObject{
                 {"value", QJsonArray{QJsonObject{{"accountId", "demo-user"}, {"name", "Kitchen hub"}, {"kind", "hub"},
                                                  {"state", "online"}, {"lastSeenUtc", selectionDemoAgo(20)}},
                                      QJsonObject{{"accountId", "demo-user"}, {"name", "Study desktop"},
                                                  {"kind", "local"}, {"state", "warming"},
                                                  {"lastSeenUtc", selectionDemoAgo(7 * 60)}}}}}));

  const QJsonArray deviceGroups{
      QJsonObject{{"location", "Ground floor"},
                  {"online", 1},
                  {"total", 2},
                  {"offline", 1},
                  {"devices", QJsonArray{QJsonObject{{"hwId", "hw-plug-01"},
                                                     {"deviceName", "Living room lamp"},
                                                     {"deviceType", "Extension"},
                                                     {"online", true},
                                                     {"severity", "ok"}},
                                         QJsonObject{{"hwId", "hw-garage-01"},
                                                     {"deviceName", "Garage door"},
                                                     {"deviceType", "GarageDoor"},
                                                     {"online", false},
                                                     {"severity", "error"},
                                                     {"issues", QJsonArray{"Not seen for 3 days"}},
                                                     {"recommendation", "Check its power supply."}}}}},
      QJsonObject{{"location", "Garden"},
                  {"online", 1},
                  {"total", 1},
                  {"offline", 0},
                  {"devices", QJsonArray{QJsonObject{{"hwId", "hw-flame-03"},
                                                     {"deviceName", "Barbecue flame detector"},
                                                     {"deviceType", "FlameDetector"},
                                                     {"online", true},
                                                     {"severity", "ok"}}}}}};
  const QJsonObject report{
      {"summary", QJsonObject{{"healthy", false},
                              {"issues", QJsonArray{"Anthropic answers slowly right now."}},
                              {"providers_configured", 2},
                              {"nodes_online", 1}}},
      {"tier", "Home"},
      {"routing_sample", QJsonObject{{"provider", "anthropic"}, {"model", "claude-3-5-sonnet-latest"},
                                     {"reason", "It is first in your AI priority."}}},
      {"providers",
       QJsonArray{QJsonObject{{"label", "Anthropic"}, {"configured", true}, {"reasoning", 5},
                              {"modalities", QJsonArray{"text", "vision"}}, {"tools", true}, {"privacy", "cloud"},
                              {"health", QJsonObject{{"online", true}, {"circuit_open", false},
                                                     {"ewma_latency_ms", 1840.4}}}},
                  QJsonObject{{"label", "OpenAI"}, {"configured", true}, {"reasoning", 4},
                              {"modalities", QJsonArray{"text"}}, {"privacy", "cloud"},
                              {"health", QJsonObject{{"online", true}, {"circuit_open", false},
                                                     {"ewma_latency_ms", 620}}}},
                  QJsonObject{{"label", "xAI Grok"}, {"configured", false}}}},
      {"mesh", QJsonObject{{"nodes", QJsonArray{QJsonObject{{"node_id", "Study desktop"},
                                                            {"device_type", "computer"},
                                                            {"platform", "linux"},
                                                            {"privacy", "private"},
                                                            {"models", QJsonArray{"qwen2.5:7b", "llama3.1:8b"}},
                                                            {"providers", QJsonArray{"ollama"}},
                                                            {"online", true},
                                                            {"load", 0.456}},
                                                QJsonObject{{"node_id", "Kitchen hub"},
                                                            {"device_type", "hub"},
                                                            {"online", false}}}}}},
      {"voice_engines", QJsonArray{"whisper", "edge-tts"}},
      {"vision_engines", QJsonArray{}},
      {"mcp_servers", QJsonArray{"home-automation"}},
      {"value", deviceGroups}};
  backend.on("GET", "/diagnostics/all", selectionDemoOk(report));
}
