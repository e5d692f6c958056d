/*
 * Serves alert rules for five kinds of device from one table in memory, which maps a device id to
 * the raw JSON last saved for it. The table is seeded first, then a loop registers the same pair
 * of read and save handlers under each kind's path. Bodies are stored and returned as bytes, and
 * are parsed only to find the device id.
 */
#include "demo_alert_rules.h"

#include "support/fake_backend.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

namespace {

// What differs between the device kinds. The path must keep its closing slash, because "get" and
// "upsert" are appended to it directly; the id parameter names both the query item of a read and
// the body field of a save.
struct RuleStore {
  QString path;     // "/SmokeDetector/rules/"
  QString idParam;  // "smokeDetectorId"
};

// Bodies are kept as sent, so key order and 30.0 come back as they went.
FakeReply rulesReply(const QByteArray& stored) {
  // The stored bytes are spliced in unparsed, so they must be a complete JSON value; a seed with a
  // missing brace would spoil the whole reply.
  return FakeReply::json(QByteArray(R"({"success":true,"data":)") + stored + '}');
}

}  // namespace

void addDemoAlertRules(FakeBackend& backend) {
  // The key is the device id alone, without its kind, so ids have to be unique across the five
  // stores.
  auto saved = std::make_shared<QHash<QString, QByteArray>>();
  saved->insert(QStringLiteral("demo-smoke-1"),
                R"({"Rules":[{"Id":"[#1a2b3]","Name":"Hallway","Enabled":true,)"
                R"("Condition":{"Metric":"smokeDetected","Operator":"isTrue"},)"
                R"("Actions":{"Notify":true,"Alarm":true,"Sms":false,"Email":true,)"
                R"("NotifyUserIds":[],"NotifyEmails":["family@example.com"],)"
                R"("DeviceAction":{"Enabled":true,"DeviceId":"demo-strip-living","SocketId":2,"Action":"off"}}}],)"
                R"("Enabled":true})");
  saved->insert(QStringLiteral("demo-gas-1"),
                R"({"rules":[{"id":"[#0c0ff]","name":"Kitchen leak","enabled":true,)"
                R"("condition":{"metric":"lpgPpm","operator":"above","value":400.0,"durationMin":1},)"
                R"("actions":{"notify":true,"sms":false,"email":false,"alarm":true,"smsTo":[],"emailTo":[],)"
                R"("notifyUsers":[],"deviceAction":{"enabled":false,"deviceId":"","socketId":"","action":"on"}}}],)"
                R"("enabled":true})");
  // Two forms a reader must cope with: a range rule with min and max where "value" is null, and a
  // disabled rule with an empty name that leaves out several fields.
  saved->insert(QStringLiteral("demo-temp-1"),
                R"({"rules":[{"id":"[#7e4a1]","name":"Living room","enabled":true,)"
                R"("condition":{"metric":"humidity","operator":"outside","value":null,"min":30,"max":60,"durationMin":5},)"
                R"("actions":{"notify":true,"sms":false,"email":false,"alarm":false,"smsTo":[],"emailTo":[],)"
                R"("notifyUsers":[],"deviceAction":{"enabled":false}}},)"
                R"({"id":"[#7e4a2]","name":"","enabled":false,)"
                R"("condition":{"metric":"temperature","operator":"above","value":30},)"
                R"("actions":{"notify":true,"alarm":false}}],"enabled":true})");
  // The kitchen hub: its error rule and one the hub's own page does not edit.
  saved->insert(QStringLiteral("demo-voice-1"),
                R"({"enabled":true,"rules":[{"id":"errored-notify","name":"Notify on error","enabled":true,)"
                R"("condition":{"metric":"errored","operator":"isTrue"},"actions":{"notify":true},"cooldownSeconds":300},)"
                R"({"Id":"night-quiet","Name":"Quiet at night","Enabled":true,"Condition":{"Metric":"hour","Operator":"above","Value":22.0},)"
                R"("Actions":{"Notify":false}}]})");

  // No seed above is meant for a flame detector; its reads start from the empty rule set below.
  const QList<RuleStore> stores = {{QStringLiteral("/SmokeDetector/rules/"), QStringLiteral("smokeDetectorId")},
                                   {QStringLiteral("/GasDetector/rules/"), QStringLiteral("gasDetectorId")},
                                   {QStringLiteral("/FlameDetector/rules/"), QStringLiteral("flameDetectorId")},
                                   {QStringLiteral("/Temperature/rules/"), QStringLiteral("temperatureId")},
                                   {QStringLiteral("/VoiceHub/rules/"), QStringLiteral("voiceHubId")}};
  for (const RuleStore& store : stores) {
    // The store is captured by value, since the list it comes from ends with this function while
    // the handler lives on. The shared pointer keeps the table alive in the same way.
    backend.on("GET", store.path + "get", [saved, store](const RecordedRequest& r) {
      const QString id = r.query.queryItemValue(store.idParam, QUrl::FullyDecoded);
      // A device without saved rules gets an empty, enabled set rather than an error.
      return rulesReply(saved->value(id, QByteArrayLiteral(R"({"rules":[],"enabled":true})")));
    });
    backend.on("PUT", store.path + "upsert", [saved, store](const RecordedRequest& r) {
      const QJsonObject body = r.json();
      const QString id = body.value(store.idParam).toString();
      // The body is kept whole, device id included, so a later read returns that field too. A body
      // without an id is answered with success but not stored.
      if (!id.isEmpty()) saved->insert(id, r.body);
      return FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonValue()}});
    });
  }
  backend.on("POST", "/VoiceHub/command", FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonValue()}}));
}
