#include "demo_ai_calls.h"

#include "support/fake_backend.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace {

FakeReply aiCallsOk(const QJsonObject& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

QString aiCallsAgo(int minutes) {
  return QDateTime::currentDateTimeUtc().addSecs(-60 * minutes).toString(Qt::ISODate);
}

QJsonArray aiCallsHistory() {
  return QJsonArray{
      QJsonObject{{"id", "demo-live"}, {"transport", "server"}, {"calleeLabel", "Demo User"}, {"state", "ai_speaking"},
                  {"objective", QJsonObject{{"reason", "Run through this afternoon's calendar"}}},
                  {"startedAt", aiCallsAgo(1)}, {"seconds", 48}, {"modelId", "halvix-voice-1"}},
      QJsonObject{{"id", "demo-met"}, {"transport", "server"}, {"calleeLabel", "Demo User"}, {"state", "ended"},
                  {"endReason", "objective_met"}, {"seconds", 95}, {"creditsCharged", 4}, {"startedAt", aiCallsAgo(180)},
                  {"objective", QJsonObject{{"reason", "Remind me to call the plumber before five"}}},
                  {"delivered", QJsonArray{"Call the plumber before 5 pm", "The number is in your contacts"}},
                  {"transcript", QJsonObject{{"available", true}}}, {"modelId", "halvix-voice-1"}},
      QJsonObject{{"id", "demo-unsaid"}, {"transport", "pstn"}, {"calleeLabel", "Dentist reception"}, {"state", "ended"},
                  {"endReason", "callee_hungup"}, {"seconds", 41}, {"creditsCharged", 1250}, {"startedAt", aiCallsAgo(1500)},
                  {"delivered", QJsonArray{"Tuesday's appointment has to move"}},
                  {"undelivered", QJsonArray{"a new time on Thursday", "the insurance number"}},
                  {"transcript", QJsonObject{{"available", false}, {"reasonCode", "NotKeptCounterpartyNotNotified"}}}},
      QJsonObject{{"id", "demo-inbound"}, {"transport", "server"}, {"calleeLabel", "Sam Example"}, {"direction", "inbound"},
                  {"state", "ended"}, {"endReason", "voicemail"}, {"seconds", 22}, {"creditsCharged", 1},
                  {"startedAt", aiCallsAgo(2900)}, {"transcript", QJsonObject{{"available", true}}}},
      QJsonObject{{"id", "demo-expired"}, {"transport", "server"}, {"calleeLabel", "Demo User"}, {"state", "ended"},
                  {"endReason", "no_answer"}, {"startedAt", aiCallsAgo(60 * 24 * 40)},
                  {"transcript", QJsonObject{{"available", false}, {"reasonCode", "Expired"}}}},
      QJsonObject{{"id", "demo-blocked"}, {"transport", "server"}, {"calleeLabel", "Demo User"}, {"state", "ended"},
                  {"blockedReason", "no_credits"}, {"startedAt", aiCallsAgo(4000)}},
  };
}

}  // namespace

void addAiCallsDemo(FakeBackend& backend) {
  auto calls = std::make_shared<QJsonArray>(aiCallsHistory());
  backend.on("GET", "/api/AiCall/history", [calls](const RecordedRequest&) {
    return aiCallsOk(QJsonObject{{"calls", *calls}});
  });
  backend.on("GET", "/api/AiCall/demo-met/transcript",
             aiCallsOk(QJsonObject{{"available", true},
                                   {"expiresAt", QDateTime::currentDateTimeUtc().addDays(27).toString(Qt::ISODate)},
                                   {"lines", QJsonArray{
                                                 QJsonObject{{"text", "Hi, it's your Halvix assistant with a reminder."}, {"aiGenerated", true}, {"heardInFull", true}},
                                                 QJsonObject{{"text", "Go on."}, {"aiGenerated", false}},
                                                 QJsonObject{{"text", "Call the plumber before 5 pm — the number is in your contacts."}, {"aiGenerated", true}, {"heardInFull", false}},
                                                 QJsonObject{{"text", "Got it, thanks."}, {"aiGenerated", false}},
                                             }}}));
  auto deleted = std::make_shared<bool>(false);
  backend.on("GET", "/api/AiCall/demo-inbound/transcript", [deleted](const RecordedRequest&) {
    if (*deleted) return aiCallsOk(QJsonObject{{"available", false}, {"reasonCode", "DeletedByUser"}});
    return aiCallsOk(QJsonObject{{"available", true},
                                 {"lines", QJsonArray{QJsonObject{{"text", "Sam's phone, the assistant speaking."}, {"aiGenerated", true}},
                                                      QJsonObject{{"text", "Tell Sam I'll be at the station at seven."}}}}});
  });
  backend.on("DELETE", "/api/AiCall/demo-inbound/transcript", [deleted](const RecordedRequest&) {
    *deleted = true;
    return aiCallsOk(QJsonObject{{"deleted", true}});
  });
  backend.on("GET", "/api/AiCall/inbound-settings",
             aiCallsOk(QJsonObject{{"policy", "askMe"}, {"mode", "screen"}, {"afterRings", 4},
                                   {"neverAnswerFor", QJsonArray()}, {"entitled", true}}));
  backend.on("PUT", "/api/AiCall/inbound-settings", aiCallsOk(QJsonObject()));
  backend.on("POST", "/api/AiCall/confirm", [](const RecordedRequest& request) {
    const QString reason = request.json().value("reason").toString();
    return aiCallsOk(QJsonObject{{"approvalId", "demo-approval"},
                                 {"message", QStringLiteral("Your assistant will call you in the app now about \u201c%1\u201d. "
                                                            "Up to 3 minutes, at most 12 credits.").arg(reason)},
                                 {"lineId", "demo-line"}});
  });
  backend.on("POST", "/api/AiCall/place", [calls](const RecordedRequest& request) {
    const QJsonObject plan = request.json();
    calls->prepend(QJsonObject{{"id", QStringLiteral("demo-placed-%1").arg(calls->size())}, {"transport", "server"},
                               {"calleeLabel", plan.value("calleeLabel").toString()}, {"state", "ringing"},
                               {"objective", QJsonObject{{"reason", plan.value("reason").toString()}}},
                               {"startedAt", aiCallsAgo(0)}});
    return aiCallsOk(QJsonObject{{"accepted", true}, {"callId", "demo-ai-call"}, {"ringing", true},
                                 {"decision", QJsonObject{{"maxSecondsAllowed", 180}}}});
  });
}
