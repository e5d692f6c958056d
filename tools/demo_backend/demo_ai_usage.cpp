#include "demo_ai_usage.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

FakeReply usageDemoOk(const QJsonValue& data = QJsonObject()) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
}

}  // namespace

void addDemoAiUsage(FakeBackend& backend) {
  backend.on("GET", "/AiUsage/limits",
             usageDemoOk(QJsonObject{
                 {"self", QJsonObject{{"weeklyTokenLimit", 200000}, {"monthlyTokenLimit", 600000}}},
                 {"users", QJsonArray{QJsonObject{{"targetUserId", "demo-friend"},
                                                  {"targetName", "Sam Example"},
                                                  {"fiveHourTokenLimit", 20000}}}}}));
  backend.on("PUT", "/AiUsage/limits", usageDemoOk());
  backend.on("DELETE", "/AiUsage/limits/*", usageDemoOk());
  backend.on("GET", "/AiProvider/shared",
             usageDemoOk(QJsonArray{QJsonObject{{"id", "demo-share-noor"},
                                                {"ownerName", "Noor Example"},
                                                {"kind", "host"},
                                                {"model", "llama3.1:8b"},
                                                {"displayName", "Noor's desktop"},
                                                {"online", false}},
                                    QJsonObject{{"id", "demo-share-sam"},
                                                {"ownerName", "Sam Example"},
                                                {"kind", "byo"},
                                                {"providerName", "OpenAI"},
                                                {"model", "gpt-4o-mini"},
                                                {"online", true}}}));
  backend.on("POST", "/AiProvider/share", usageDemoOk(QJsonObject{{"id", "demo-share-out"}}));
}
