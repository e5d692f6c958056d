/*
 * Serves the assistant's phone calls: the call history, transcripts, answer settings and placing
 * of calls over HTTP, and one scripted incoming call over a hub. ScreenedCallsDemo runs that call
 * on two timers, one for the wait before it and one for the pace of its lines. The supervise and
 * hangup routes reach into the running call by matching its room name. Data that changes, such as
 * the history and the settings, sits in shared pointers held by the handlers that use it. The hub
 * and the scripted call are tied to the returned owner, so the caller has to keep that object.
 */
#include "demo_ai_calls.h"

#include "demo_hub_pings.h"
#include "support/fake_backend.h"
#include "support/fake_hub.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <iterator>
#include <utility>

namespace {

FakeReply aiCallsOk(const QJsonObject& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

// Minutes back from now, in UTC: 180 is three hours ago, and 0 is the present moment.
QString aiCallsAgo(int minutes) {
  return QDateTime::currentDateTimeUtc().addSecs(-60 * minutes).toString(Qt::ISODate);
}

// The times are fixed when the list is built, so the calls grow older while the backend runs. The
// ids demo-met and demo-inbound also appear in the transcript routes below and must be changed
// together with them. Calls whose transcript is not available carry a reasonCode in its place.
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

// One side of the screened demo call: who speaks and what.
struct ScreenedLine {
  const char* speaker;  // "caller" or "assistant"
  const char* text;
};

// Sent in this order, one per tick. The speaker is passed on to the client and also decides which
// lines a take-over drops, so "assistant" must be spelled exactly like this.
constexpr ScreenedLine kScreenedLines[] = {
    {"assistant", "Hello, you've reached Demo's assistant. Demo can't take the call right now — who is calling?"},
    {"caller", "Hi, it's Sam from the bike shop on Market Street."},
    {"assistant", "Thanks, Sam. What is it about?"},
    {"caller", "Demo's bike is ready. The new brakes are in and it's been tested."},
    {"assistant", "Good to hear. Until when can it be picked up?"},
    {"caller", "We're open until six today, and all day tomorrow."},
    {"assistant", "I'll pass that on. Anything else Demo should know?"},
    {"caller", "It's forty-five for the parts, the work is on us. That's all, thanks!"},
};

// The hub's screened call: it starts that long after a client first
// connects (the sign-in), or with the next connection when none is open
// then, and comes once. It sends its lines a couple of seconds apart and
// ends after the last; a take-over keeps the call but silences the
// assistant, a hang-up ends it at once.
class ScreenedCallsDemo final : public QObject {
public:
  // The first line comes one interval after the start. Eight lines take 8 x 2.6 = 20.8 seconds,
  // and the end follows on the next tick at 23.4.
  static constexpr int lineEveryMs = 2600;

  // Nothing happens until a client connects: the handshake handler starts the wait, the wait
  // starts the call, and the repeating line timer then carries it to its end.
  ScreenedCallsDemo(FakeHub& hub, int afterMs) : m_hub(hub) {
    m_next.setSingleShot(true);
    m_line.setInterval(lineEveryMs);
    connect(&m_next, &QTimer::timeout, this, [this] { startCall(); });
    connect(&m_line, &QTimer::timeout, this, [this] { nextLine(); });
    connect(&m_hub, &FakeHub::handshaken, this, [this, afterMs](int) {
      // The first connection waits the full afterMs. If that wait ran out with nobody connected,
      // m_waited is already set and the next connection starts the call at once. A reconnect
      // during the wait finds the timer active and doesn't restart it.
      if (!m_called && !m_running && !m_next.isActive()) m_next.start(m_waited ? 0 : afterMs);
      m_waited = true;
    });
  }

  // Empty unless a call is running, so the name of a finished call no longer matches.
  QString room() const { return m_running ? m_room : QString(); }

  // The user took the call over: the assistant says no more.
  void takenOver() { m_assistantMuted = true; }

  void hungUp() {
    // Without this check a second hang-up would send another AiCallEnded for the same call.
    if (m_running) endCall();
  }

private:
  void startCall() {
    if (m_hub.openConnections() == 0) return;  // the next connection starts it
    // Set only after the connection check. Set earlier, a wait that ended with no client would use
    // up the one call.
    m_called = true;
    ++m_count;
    m_callId = QStringLiteral("demo-screened-%1").arg(m_count);
    m_room = QStringLiteral("demo-screen-room-%1").arg(m_count);
    // The call's state is complete before the event goes out, so a client that answers it at once
    // finds the room in place.
    m_running = true;
    m_assistantMuted = false;
    m_at = 0;
    m_hub.sendEvent(QStringLiteral("AiCallStarted"),
                    QJsonArray{QJsonObject{{"callId", m_callId}, {"direction", "inbound"}, {"room", m_room},
                                           {"callerLabel", "Sam Example"}}});
    m_line.start();
  }

  void nextLine() {
    constexpr int count = int(std::size(kScreenedLines));
    while (m_at < count) {
      const ScreenedLine& line = kScreenedLines[m_at++];
      const bool assistant = QLatin1String(line.speaker) == QLatin1String("assistant");
      if (assistant && m_assistantMuted) continue;
      m_hub.sendEvent(QStringLiteral("AiCallTranscript"),
                      QJsonArray{QJsonObject{{"callId", m_callId}, {"speaker", line.speaker}, {"text", line.text}}});
      // One line per tick. The loop falls through to endCall only when no line is left to say.
      return;
    }
    endCall();
  }

  void endCall() {
    // The line timer repeats, so it has to be stopped here, or the next tick would end the call
    // again.
    m_line.stop();
    m_running = false;
    m_hub.sendEvent(QStringLiteral("AiCallEnded"), QJsonArray{QJsonObject{{"callId", m_callId}}});
  }

  // Held by reference, so the hub must still exist whenever one of the timers fires.
  FakeHub& m_hub;
  QTimer m_next;
  QTimer m_line;
  QString m_callId;
  QString m_room;
  int m_count = 0;
  // Index of the next line to look at, counting the skipped ones too.
  int m_at = 0;
  bool m_running = false;
  bool m_assistantMuted = false;
  bool m_waited = false;  // the wait after the sign-in began
  // Never cleared, which is what limits the demo to one screened call for the life of this object.
  bool m_called = false;
};

// What the client may save of the answer policy, in the shape it reads it back.
QJsonObject aiCallsInboundFrom(const QJsonObject& saved, const QJsonObject& previous) {
  // Starting from the previous settings keeps whatever the client left out, and the key list keeps
  // it from changing other fields. Saving {"afterRings": 6, "entitled": false} sets the rings to
  // 6, while entitled stays true and the policy stays as it was.
  QJsonObject out = previous;
  for (const char* key : {"policy", "mode", "afterRings", "neverAnswerFor"})
    if (saved.contains(QLatin1String(key))) out.insert(QLatin1String(key), saved.value(QLatin1String(key)));
  return out;
}

}  // namespace

// Without a value for screenAfterMs there is a hub but no scripted call, and supervise then
// reports no_active_call. The delay is in milliseconds from the first connection.
std::unique_ptr<QObject> addAiCallsDemo(FakeBackend& backend, std::optional<int> screenAfterMs) {
  auto owner = std::make_unique<QObject>();
  auto* hub = new FakeHub(backend, QStringLiteral("/AiCallHub"), owner.get());
  DemoHubPings::keepAlive(*hub);
  ScreenedCallsDemo* screened = screenAfterMs ? new ScreenedCallsDemo(*hub, *screenAfterMs) : nullptr;
  if (screened) screened->setParent(owner.get());
  // The backend keeps the handlers, which may outlive the owner and the call object it deletes.
  // QPointer turns null then, and the handlers test it before use.
  const QPointer<ScreenedCallsDemo> screenedCalls(screened);
  backend.on("POST", "/api/AiCall/supervise", [screenedCalls](const RecordedRequest& request) {
    const QString room = request.query.queryItemValue("room");
    // The check for an empty name is needed because room() is also empty between calls, and the
    // two would otherwise match.
    if (!screenedCalls || room.isEmpty() || room != screenedCalls->room())
      return aiCallsOk(QJsonObject{{"accepted", false}, {"reasonCode", "no_active_call"}});
    screenedCalls->takenOver();
    return aiCallsOk(QJsonObject{{"accepted", true}, {"room", room}, {"aiMuted", true}});
  });
  backend.on("POST", "/api/AiCall/hangup", [screenedCalls](const RecordedRequest& request) {
    const QString room = request.query.queryItemValue("room");
    // A call that is over already is gone all the same.
    if (screenedCalls && !room.isEmpty() && room == screenedCalls->room()) screenedCalls->hungUp();
    // The answer is the same whether or not a call was ended, so a client may repeat the request.
    return aiCallsOk(QJsonObject{{"accepted", true}, {"room", room}});
  });
  // The assistant joins any room it is asked into and leaves it with its media stopped.
  backend.on("POST", "/api/AiCall/group/join", [](const RecordedRequest& request) {
    return aiCallsOk(QJsonObject{{"accepted", true}, {"room", request.json().value("roomId").toString()}});
  });
  backend.on("POST", "/api/AiCall/group/leave", aiCallsOk(QJsonObject{{"removed", true}, {"mediaStopped", true}}));

  // Shared by the history and place routes, so a placed call shows up the next time the history is
  // loaded.
  auto calls = std::make_shared<QJsonArray>(aiCallsHistory());
  backend.on("GET", "/api/AiCall/history", [calls](const RecordedRequest&) {
    return aiCallsOk(QJsonObject{{"calls", *calls}});
  });
  // This reply is built once at set-up, so the expiry stays 27 days after that moment rather than
  // after each request.
  backend.on("GET", "/api/AiCall/demo-met/transcript",
             aiCallsOk(QJsonObject{{"available", true},
                                   {"expiresAt", QDateTime::currentDateTimeUtc().addDays(27).toString(Qt::ISODate)},
                                   {"lines", QJsonArray{
                                                 QJsonObject{{"text", "Hi, it's your Halvix assistant with a reminder."}, {"aiGenerated", true}, {"heardInFull", true}},
                                                 QJsonObject{{"text", "Go on."}, {"aiGenerated", false}},
                                                 QJsonObject{{"text", "Call the plumber before 5 pm — the number is in your contacts."}, {"aiGenerated", true}, {"heardInFull", false}},
                                                 QJsonObject{{"text", "Got it, thanks."}, {"aiGenerated", false}},
                                             }}}));
  // Links the two routes below: after the DELETE, the GET answers DeletedByUser in place of the
  // lines. Nothing sets it back, so the deletion lasts as long as the handlers.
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
  // Replaced as a whole by each PUT, so the next GET returns the merged settings.
  auto inbound = std::make_shared<QJsonObject>(QJsonObject{
      {"policy", "askMe"}, {"mode", "screen"}, {"afterRings", 4}, {"neverAnswerFor", QJsonArray()}, {"entitled", true}});
  backend.on("GET", "/api/AiCall/inbound-settings", [inbound](const RecordedRequest&) { return aiCallsOk(*inbound); });
  backend.on("PUT", "/api/AiCall/inbound-settings", [inbound](const RecordedRequest& request) {
    *inbound = aiCallsInboundFrom(request.json(), *inbound);
    return aiCallsOk(QJsonObject());
  });
  // Only words the question put to the user and leaves the history alone; the call is added by the
  // place route. The three minutes named here match the 180 seconds that route allows, so change
  // both together.
  backend.on("POST", "/api/AiCall/confirm", [](const RecordedRequest& request) {
    const QString reason = request.json().value("reason").toString();
    return aiCallsOk(QJsonObject{{"approvalId", "demo-approval"},
                                 {"message", QStringLiteral("Your assistant will call you in the app now about \u201c%1\u201d. "
                                                            "Up to 3 minutes, at most 12 credits.").arg(reason)},
                                 {"lineId", "demo-line"}});
  });
  backend.on("POST", "/api/AiCall/place", [calls](const RecordedRequest& request) {
    const QJsonObject plan = request.json();
    // The size is read before the new entry goes in: with six calls at the start, the first placed
    // one is demo-placed-6 and the next demo-placed-7. Ids stay unique because nothing is removed
    // from the list. Prepending puts the newest call first.
    calls->prepend(QJsonObject{{"id", QStringLiteral("demo-placed-%1").arg(calls->size())}, {"transport", "server"},
                               {"calleeLabel", plan.value("calleeLabel").toString()}, {"state", "ringing"},
                               {"objective", QJsonObject{{"reason", plan.value("reason").toString()}}},
                               {"startedAt", aiCallsAgo(0)}});
    return aiCallsOk(QJsonObject{{"accepted", true}, {"callId", "demo-ai-call"}, {"ringing", true},
                                 {"decision", QJsonObject{{"maxSecondsAllowed", 180}}}});
  });
  return owner;
}
