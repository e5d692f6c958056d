/*
 * Supplies sample data: one agent with its hosts, tasks and runs. Each record is written as JSON
 * and goes through the same fromJson parsers as the API client's answers, so a change to the field
 * names those parsers read has to be repeated here. Small helpers fill in the repeated fields.
 * Task run times follow the clock, while the creation and run dates are fixed.
 */
#include "features/qov_agent/data/qov_agent_preview_data.h"

#include "core/runtime/clock.h"

#include <QJsonArray>
#include <QJsonObject>

namespace qov_agent {

namespace {

// Names a kind of host, not a single host; the kinds used are the ones previewHost receives below.
QJsonObject previewPreference(const char* kind, bool enabled) {
  return QJsonObject{{"kind", kind}, {"enabled", enabled}};
}

// Availability sits in a nested status object beside "busy", which is false for these hosts.
// hasLocalModel is independent of it: the desktop host has a model but is unavailable.
QJsonObject previewHost(const char* id, const char* kind, const char* label, bool available, bool localModel) {
  return QJsonObject{{"id", id},
                     {"kind", kind},
                     {"label", label},
                     {"status", QJsonObject{{"available", available}, {"busy", false}}},
                     {"hasLocalModel", localModel}};
}

// Each sample run shares the outcome "success"; what differs is what came in, what was decided and
// what was done.
QJsonObject previewRun(const char* id, const char* at, QJsonObject received, QJsonObject decided, QJsonArray acted,
                       const char* why, int durationMs) {
  return QJsonObject{{"id", id},       {"at", at},   {"received", received}, {"decided", decided},
                     {"acted", acted}, {"why", why}, {"outcome", "success"},  {"durationMs", durationMs}};
}

// Offsets are in seconds and may be negative. At 12:00 UTC, 3 * 3600 gives 15:00 and -2 * 3600
// gives 10:00, so upcoming tasks stay ahead of the clock and finished ones behind it.
QString previewTime(qint64 secondsFromNow) {
  return Clock::instance().nowUtc().addSecs(secondsFromNow).toString(Qt::ISODateWithMs);
}

}  // namespace

AgentRecord QovAgentPreviewData::agent() {
  // The settings form an object of their own, nested under "config" below, apart from the agent's
  // identity and state. The interval of 300000 ms is five minutes.
  const QJsonObject config{
      {"name", "Qov Agent"},
      {"system", "Keep my home comfortable and notify me about anything unusual."},
      {"backendKind", "inherit"},
      {"enabledTools", QJsonArray{"devices.read", "devices.act", "notify"}},
      {"hostPreferences", QJsonArray{previewPreference("hub", true), previewPreference("app", true),
                                     previewPreference("desktop", false), previewPreference("cloud", false)}},
      {"schedule", QJsonObject{{"intervalMs", 300000},
                               {"enabled", true},
                               {"triggers", QJsonArray{"device.change", "arrive.home", "leave.home"}},
                               {"auto", false}}}};
  // The sample tasks repeat this id as their agentId, so the two must change together.
  return AgentRecord::fromJson(QJsonObject{{"id", "qov-agent-preview"},
                                           {"tenantId", "me"},
                                           {"ownerUserId", "me"},
                                           {"state", "running"},
                                           {"config", config},
                                           {"createdAt", "2026-06-20T09:00:00.000Z"},
                                           {"updatedAt", "2026-06-25T08:00:00.000Z"}});
}

// One host for each kind in the agent's preferences. Desktop is both switched off there and
// unavailable here, while cloud is switched off but available, so the two conditions can be seen
// separately.
QList<AgentHost> QovAgentPreviewData::hosts() {
  return {AgentHost::fromJson(previewHost("hub-1", "hub", "Home Hub", true, true)),
          AgentHost::fromJson(previewHost("app-1", "app", "This phone", true, false)),
          AgentHost::fromJson(previewHost("desktop-1", "desktop", "My Computer", false, true)),
          AgentHost::fromJson(previewHost("cloud-1", "cloud", "Halvix Cloud", true, false))};
}

// Covers one task in each of three states. Only the done task carries a result and a finish time,
// and only the failed one an error.
QList<ScheduledTask> QovAgentPreviewData::tasks() {
  // Taken once and used for both the run and the finish time, so they match exactly; two clock
  // reads could differ by milliseconds.
  const QString doneAt = previewTime(-2 * 3600);
  return {ScheduledTask::fromJson(QJsonObject{{"id", "task-preview-1"},
                                              {"agentId", "qov-agent-preview"},
                                              {"tenantId", "me"},
                                              {"runAtUtc", previewTime(3 * 3600)},
                                              {"request", "Call my wife at 6pm and say I'm on my way home."},
                                              {"status", "pending"},
                                              {"createdAt", "2026-06-25T08:00:00.000Z"}}),
          ScheduledTask::fromJson(QJsonObject{{"id", "task-preview-2"},
                                              {"agentId", "qov-agent-preview"},
                                              {"tenantId", "me"},
                                              {"runAtUtc", doneAt},
                                              {"request", "Turn on the heating so the house is warm by 7."},
                                              {"status", "done"},
                                              {"result", "Turned on the living-room heater; target 21°C."},
                                              {"createdAt", "2026-06-25T05:00:00.000Z"},
                                              {"finishedAt", doneAt}}),
          ScheduledTask::fromJson(QJsonObject{{"id", "task-preview-3"},
                                              {"agentId", "qov-agent-preview"},
                                              {"tenantId", "me"},
                                              {"runAtUtc", previewTime(-5 * 3600)},
                                              {"request", "Tell Sara's assistant I'll be 10 minutes late."},
                                              {"status", "failed"},
                                              {"error", "Sara's agent did not accept the relay because her consent is still pending."},
                                              {"createdAt", "2026-06-25T02:00:00.000Z"}})};
}

// The runs are listed newest first, an hour apart, and show an action, a notification and a run
// that did nothing. In each, the decided action agrees with the acted array, which is empty for
// "none".
QList<AgentRun> QovAgentPreviewData::runs() {
  // Shared by the two older runs: twelve devices, but no events, notes or location.
  const QJsonObject quiet{{"devices", 12}, {"events", 0}, {"notes", 0}, {"location", false}};
  return {
      AgentRun::fromJson(previewRun(
          "r3", "2026-06-25T08:00:00.000Z",
          QJsonObject{{"devices", 12}, {"events", 3}, {"notes", 1}, {"location", true}},
          QJsonObject{{"action", "act"}, {"detail", "Turn on hallway light"}},
          QJsonArray{QJsonObject{{"tool", "devices.act"},
                                 {"args", QJsonObject{{"device", "hallway-light"}, {"state", "on"}}},
                                 {"result", QJsonObject{{"ok", true}}}}},
          "You arrived home after dark and the hallway was unlit.", 820)),
      AgentRun::fromJson(previewRun(
          "r2", "2026-06-25T07:00:00.000Z", quiet, QJsonObject{{"action", "notify"}, {"detail", "Freezer door left open"}},
          QJsonArray{QJsonObject{{"tool", "notify"},
                                 {"args", QJsonObject{{"message", "Freezer door has been open for 6 minutes"}}},
                                 {"result", QJsonObject{{"sent", true}}}}},
          "The freezer contact sensor stayed open beyond the safe window.", 410)),
      AgentRun::fromJson(previewRun("r1", "2026-06-25T06:00:00.000Z", quiet, QJsonObject{{"action", "none"}},
                                    QJsonArray{}, "Everything was within normal ranges — nothing to do.", 120)),
  };
}

}  // namespace qov_agent
