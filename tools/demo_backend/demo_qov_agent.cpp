/*
 * Fills a fake agent runtime with one running agent and everything its page shows: configuration,
 * hosts, provider note, past runs, scheduled tasks and standing instructions. The agent is seeded
 * first, and the runs, tasks and instructions are then attached to it by its id, "demo-qov-agent",
 * so that string must stay the same in every call. Times are worked out from the clock once,
 * during setup, and therefore grow older while the demo runs. The filled runtime is handed to the
 * caller, who owns it from then on.
 */
#include "demo_qov_agent.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

namespace {

// Counts backwards: 95 gives the moment 5700 seconds ago. The lambda named at, further down,
// counts forwards instead.
QString qovDemoMinutesAgo(int minutes) {
  return QDateTime::currentDateTimeUtc().addSecs(-60 * minutes).toString(Qt::ISODateWithMs);
}

// The three flags are easy to mix up at the call: available, busy, then whether the host has a
// local model. Available and busy are independent, so a host can be both, and "capable" is true
// for every host made here.
QJsonObject qovDemoHost(const char* id, const char* kind, const char* label, bool available, bool busy, bool local) {
  return QJsonObject{{"id", id},
                     {"kind", kind},
                     {"label", label},
                     {"status", QJsonObject{{"available", available}, {"busy", busy}, {"capable", true}}},
                     {"hasLocalModel", local}};
}

// Kind and id are written twice, inside "host" and again at the top level, so a reader of either
// shape finds them. Both copies come from the same arguments and cannot drift apart. Note that
// kind comes before id here, the reverse of qovDemoHost.
QJsonObject qovDemoPreference(const char* kind, const char* id, bool enabled) {
  return QJsonObject{{"host", QJsonObject{{"id", id}, {"kind", kind}}}, {"enabled", enabled}, {"kind", kind}, {"id", id}};
}

}  // namespace

// Ownership passes to the caller; letting go of the returned pointer destroys the runtime and with
// it the seeded state.
std::unique_ptr<FakeAgentRuntime> addQovAgentDemo(FakeBackend& backend) {
  // The demo has one account that uses the agent page, whoever signs in.
  auto runtime = std::make_unique<FakeAgentRuntime>(backend, [](const RecordedRequest&) { return QStringLiteral("demo"); });
  // The order of "hostPreferences" is the order of preference: the hub, then the desktop, then the
  // cloud, which is switched off. Their ids have to match those given to setHosts() below. The
  // interval is in milliseconds, so 900000 means a wake every 15 minutes, besides those caused by
  // the triggers.
  const QJsonObject config{
      {"name", "Qov Agent"},
      {"system", "Look after the flat while I am out and tell me when something needs me."},
      {"backendKind", "inherit"},
      {"enabledTools", QJsonArray{"devices.read", "devices.act", "notify", "cameras.snapshot"}},
      {"hostPreferences", QJsonArray{qovDemoPreference("hub", "demo-kitchen-hub", true),
                                     qovDemoPreference("desktop", "demo-desk", true),
                                     qovDemoPreference("cloud", "cloud", false)}},
      {"schedule", QJsonObject{{"intervalMs", 900000},
                               {"enabled", true},
                               {"triggers", QJsonArray{"device.change", "leave.home", "alert.raised"}},
                               {"auto", true}}}};
  // The account name has to equal what the lambda passed to the runtime returns, "demo", or the
  // signed-in account and the seeded agent would not belong together.
  runtime->seedAgent(QStringLiteral("demo"), QStringLiteral("demo-qov-agent"), QStringLiteral("running"), config);
  // The hosts differ on purpose in their flags: the hub is free, the desktop is available but
  // busy, and the cloud is free but has no local model.
  runtime->setHosts(QJsonArray{qovDemoHost("demo-kitchen-hub", "hub", "Kitchen hub", true, false, true),
                               qovDemoHost("demo-desk", "desktop", "Study desktop", true, true, true),
                               qovDemoHost("cloud", "cloud", "Halvix Cloud", true, false, false)});
  // The mode repeats the "inherit" that the configuration gives as its "backendKind", so the two
  // should be changed together. The edit path is given separately for the app and the web.
  runtime->setProviders(QJsonObject{{"mode", "inherit"},
                                    {"note", "Follows your AI provider priority, then Halvix AI"},
                                    {"editPath", QJsonObject{{"app", "/dashboard/settings"},
                                                             {"web", "/dashboard/settings/ai-provider"}}}});
  // Newest first, at 7, 22, 95 and 190 minutes ago; the latest two lie 15 minutes apart, like the
  // schedule's interval. Between them the runs cover the different outcomes: an action carried
  // out, a wake with nothing to do and so an empty "acted" list, a notification, and an action
  // that timed out. That last one is "partial" and reports its failure twice, in the tool's result
  // and as an "error" sentence on the run.
  runtime->setRuns(
      QStringLiteral("demo-qov-agent"),
      QJsonArray{
          QJsonObject{{"id", "demo-run-4"},
                      {"at", qovDemoMinutesAgo(7)},
                      {"received", QJsonObject{{"devices", 9}, {"events", 2}, {"notes", 0}, {"location", true}}},
                      {"decided", QJsonObject{{"action", "act"}, {"detail", "Lower the living-room blinds"}}},
                      {"acted", QJsonArray{QJsonObject{{"tool", "devices.act"},
                                                       {"args", QJsonObject{{"device", "living-room-blinds"},
                                                                            {"position", 30}}},
                                                       {"result", QJsonObject{{"ok", true}}}}}},
                      {"why", "The sun is on the south window and nobody is home."},
                      {"outcome", "success"},
                      {"durationMs", 640}},
          QJsonObject{{"id", "demo-run-3"},
                      {"at", qovDemoMinutesAgo(22)},
                      {"received", QJsonObject{{"devices", 9}, {"events", 0}, {"notes", 0}, {"location", true}}},
                      {"decided", QJsonObject{{"action", "none"}}},
                      {"acted", QJsonArray{}},
                      {"why", "Everything was within normal ranges — nothing to do."},
                      {"outcome", "success"},
                      {"durationMs", 150}},
          QJsonObject{{"id", "demo-run-2"},
                      {"at", qovDemoMinutesAgo(95)},
                      {"received", QJsonObject{{"devices", 9}, {"events", 1}, {"notes", 1}, {"location", false}}},
                      {"decided", QJsonObject{{"action", "notify"}, {"detail", "Kitchen smoke detector battery low"}}},
                      {"acted", QJsonArray{QJsonObject{{"tool", "notify"},
                                                       {"args", QJsonObject{{"message", "Smoke detector battery at 8%"}}},
                                                       {"result", QJsonObject{{"sent", true}}}}}},
                      {"why", "The detector reported a low battery twice in an hour."},
                      {"outcome", "success"},
                      {"durationMs", 380}},
          QJsonObject{{"id", "demo-run-1"},
                      {"at", qovDemoMinutesAgo(190)},
                      {"received", QJsonObject{{"devices", 9}, {"events", 1}, {"notes", 0}, {"location", false}}},
                      {"decided", QJsonObject{{"action", "act"}, {"detail", "Switch off the hallway light"}}},
                      {"acted", QJsonArray{QJsonObject{{"tool", "devices.act"},
                                                       {"args", QJsonObject{{"device", "hallway-light"}, {"state", "off"}}},
                                                       {"result", QJsonObject{{"ok", false}, {"error", "timeout"}}}}}},
                      {"why", "The hallway light was left on after you left."},
                      {"outcome", "partial"},
                      {"error", "The hallway light did not answer in time."},
                      {"durationMs", 5020}}});
  // Two scheduled requests, one still to run, and the rules the agent checks.
  const auto at = [](int minutes) {
    // The pattern writes no time zone, so the Z is added by hand. That is correct only because the
    // time is taken in UTC; with a local time the mark would be wrong. Positive minutes lie ahead,
    // so at(150) is two and a half hours from now and at(-180) three hours ago.
    return QDateTime::currentDateTimeUtc().addSecs(60 * minutes).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
  };
  // The finished task has a "result" and a "finishedAt", here equal to the time it was due; the
  // pending one has neither. Created 600 minutes ago and run 180 minutes ago, the first waited
  // seven hours.
  runtime->setTasks(
      QStringLiteral("demo-qov-agent"),
      QJsonArray{QJsonObject{{"id", "demo-task-2"}, {"agentId", "demo-qov-agent"}, {"tenantId", "demo"},
                             {"runAtUtc", at(-180)}, {"request", "Turn on the heating so the flat is warm by seven."},
                             {"status", "done"}, {"result", "Turned on the living-room radiator; target 21°C."},
                             {"createdAt", at(-600)}, {"finishedAt", at(-180)}},
                 QJsonObject{{"id", "demo-task-1"}, {"agentId", "demo-qov-agent"}, {"tenantId", "demo"},
                             {"runAtUtc", at(150)}, {"request", "Call Sara at six and say I'm on my way home."},
                             {"status", "pending"}, {"createdAt", at(-30)}}});
  // Plain sentences, kept apart from the "system" text in the configuration above.
  runtime->setInstructions(QStringLiteral("demo-qov-agent"),
                           {QStringLiteral("Keep the flat between 19 and 21°C while someone is home."),
                            QStringLiteral("Ask me before buying anything or topping up credits."),
                            QStringLiteral("Tell me when the garden shed stays offline for a quarter of an hour.")});
  return runtime;
}
