// Reading the agent runtime's records: the lenient readers, the host list
// entry's wire form, the schedule, tasks, runs and the run card's texts.

#include "features/qov_agent/domain/qov_agent_models.h"
#include "features/qov_agent/presentation/widgets/qov_agent_labels.h"
#include "core/i18n/app_locale.h"
#include "l10n/keys/settings.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>

using namespace qov_agent;

namespace {

// Passes small JSON texts, wire values and times through the agent's models and label functions
// and compares the exact results. parse() gives an empty object for text that is not a JSON
// object, so a typing slip in a case would look like missing keys. Written forms are compared as
// bytes, which makes the order of keys part of the check. The tests share no data, but the one for
// run times changes the time zone of the whole process and has to put it back.
QJsonObject parse(const char* json) { return QJsonDocument::fromJson(json).object(); }

TEST(QovRecords, IntegerReaderTakesNumbersHexAndBlanksAndFallsBackPerKey) {
  struct Case {
    const char* json;
    qint64 expected;
  };
  // The fallback 99 is not the value of any input here, so it shows that the reader gave up.
  // Fractions given as numbers are cut towards zero: -3.9 gives -3, where rounding down would give
  // -4.
  const Case cases[] = {
      {R"({"n": 12})", 12},
      {R"({"n": 3.9})", 3},
      {R"({"n": -3.9})", -3},
      {R"({"n": "0x1F"})", 31},
      {R"({"n": " 12 "})", 12},
      {R"({"n": "-7"})", -7},
      {R"({"n": "3.9"})", 99},                         // a fraction as text does not parse
      {R"({"n": "99999999999999999999"})", 99},        // past 64 bits
      {R"({"n": null})", 99},
      {R"({"n": "ten", "N": "5"})", 5},                // the next key is tried
      {R"({"n": [1]})", 99},
      {R"({})", 99},
  };
  for (const Case& c : cases) EXPECT_EQ(QovJson::integer(parse(c.json), {"n", "N"}, 99), c.expected) << c.json;
}

TEST(QovRecords, FlagsAreOnlyTheBooleanTrueOrTheExactTextTrue) {
  struct Case {
    const char* json;
    bool expected;
  };
  // A missing key and a null differ: without the key the entry is on, with a null it is off.
  const Case cases[] = {{R"({"enabled": true})", true},   {R"({"enabled": "true"})", true},
                        {R"({"enabled": "True"})", false}, {R"({"enabled": null})", false},
                        {R"({"enabled": 1})", false},      {R"({})", true}};
  for (const Case& c : cases)
    EXPECT_EQ(HostPreference::fromJson(parse(c.json)).enabled, c.expected) << c.json;
}

TEST(QovRecords, TextListsKeepTextFormsAndDropEmptyOnes) {
  // Numbers, null and booleans are kept as their text; of these five entries just the empty text
  // goes.
  EXPECT_EQ(QovJson::strList(parse(R"({"l": ["notify", "", 7, null, true]})").value("l")),
            (QStringList{"notify", "7", "null", "true"}));
  // A single text is not wrapped into a list of one.
  EXPECT_TRUE(QovJson::strList(QJsonValue("notify")).isEmpty());
  const AgentConfig config = AgentConfig::fromJson(parse(R"({"enabledTools": "notify",
      "hostPreferences": [{"kind": "hub"}, "app", 3]})"));
  EXPECT_TRUE(config.enabledTools.isEmpty());
  // The text and the number beside the object are skipped, and they do not spoil the entry that
  // can be read.
  ASSERT_EQ(config.hostPreferences.size(), 1);
}

TEST(QovRecords, WireValuesOfKindsAndStates) {
  // Case and outer blanks are ignored, and "server" and "device" are other words for dedicated and
  // desktop. Empty or unknown kinds become cloud.
  EXPECT_EQ(hostKindFromWire("Server "), HostKind::dedicated);
  EXPECT_EQ(hostKindFromWire("device"), HostKind::desktop);
  EXPECT_EQ(hostKindFromWire(""), HostKind::cloud);
  EXPECT_EQ(hostKindFromWire("router"), HostKind::cloud);
  EXPECT_EQ(agentStateFromWire("RUNNING"), AgentState::running);
  EXPECT_EQ(agentStateFromWire("archived"), AgentState::created);
}

TEST(QovRecords, HostPreferenceWritesItsKeysInOrder) {
  const HostPreference hub = HostPreference::fromJson(parse(R"({"kind": "hub"})"));
  EXPECT_FALSE(hub.id.has_value());
  // Without an id the nested host takes its kind as id, but the entry gets no id key of its own,
  // so a made-up id does not come back as a stored one.
  EXPECT_EQ(OrderedJsonIo::toBytes(hub.toJson()), R"({"host":{"id":"hub","kind":"hub"},"enabled":true,"kind":"hub"})");
  // The nested host decides over the entry's own kind.
  const HostPreference desk =
      HostPreference::fromJson(parse(R"({"kind": "hub", "host": {"kind": "desktop", "id": "desktop-1"}})"));
  EXPECT_EQ(desk.kind, HostKind::desktop);
  EXPECT_EQ(OrderedJsonIo::toBytes(desk.toJson()),
            R"({"host":{"id":"desktop-1","kind":"desktop"},"enabled":true,"kind":"desktop","id":"desktop-1"})");
}

TEST(QovRecords, ScheduleIntervalAndWireForm) {
  struct Case {
    const char* json;
    qint64 ms;
    int minutes;
  };
  // The stored milliseconds stay as they came, except that unreadable text gives 300000. The
  // minutes are rounded and then held between 1 and 1440: 90000 ms is 1.5 and gives 2, 29999 ms
  // rounds to 0 and is raised to 1, 100000000 ms is about 1667 and is cut to 1440.
  const Case cases[] = {{R"({"intervalMs": "600000"})", 600000, 10},
                        {R"({"intervalMs": "ten"})", 300000, 5},
                        {R"({"intervalMs": 0})", 0, 1},
                        {R"({"intervalMs": 29999})", 29999, 1},
                        {R"({"intervalMs": 90000})", 90000, 2},
                        {R"({"intervalMs": 5400000})", 5400000, 90},
                        {R"({"intervalMs": 864000000})", 864000000, 1440},
                        {R"({"intervalMs": 100000000})", 100000000, 1440}};
  for (const Case& c : cases) {
    const AgentSchedule s = AgentSchedule::fromJson(parse(c.json));
    EXPECT_EQ(s.intervalMs, c.ms) << c.json;
    EXPECT_EQ(s.intervalMinutes(), c.minutes) << c.json;
  }
  // Keys with a capital letter are read too, but writing uses the small form. The unknown "x" is
  // dropped, and the missing interval and switch are written out with their defaults.
  const AgentSchedule s = AgentSchedule::fromJson(parse(R"({"Triggers": ["device.change"], "auto": "true", "x": 1})"));
  EXPECT_EQ(OrderedJsonIo::toBytes(s.toJson()),
            R"({"intervalMs":300000,"enabled":false,"triggers":["device.change"],"auto":true})");
}

TEST(QovRecords, AgentWithoutConfigTakesTheDefaults) {
  const AgentRecord agent = AgentRecord::fromJson(parse(R"({"Id": "a1", "state": "paused"})"));
  EXPECT_EQ(agent.id, "a1");
  EXPECT_EQ(agent.state, AgentState::paused);
  EXPECT_EQ(agent.name(), "Qov Agent");
  EXPECT_TRUE(agent.config.system.isEmpty());
  EXPECT_TRUE(agent.config.hostPreferences.isEmpty());
  EXPECT_EQ(agent.config.schedule, AgentSchedule());
  // A number serves as an id in its text form, and a host whose status does not mention
  // availability counts as available.
  const AgentHost host = AgentHost::fromJson(parse(R"({"id": 12, "status": {"busy": "true"}})"));
  EXPECT_EQ(host.id, "12");
  EXPECT_EQ(host.label, "host");
  EXPECT_TRUE(host.status.available);
  EXPECT_TRUE(host.status.busy);
}

TEST(QovRecords, TasksReadStatusesAndTimes) {
  for (const char* s : {"Cancelled", " CANCELED ", "canceled"})
    EXPECT_EQ(scheduledTaskStatusFromWire(s), ScheduledTaskStatus::canceled) << s;
  // An empty or unknown status leaves a task pending, so it does not look finished.
  EXPECT_EQ(scheduledTaskStatusFromWire(""), ScheduledTaskStatus::pending);
  EXPECT_EQ(scheduledTaskStatusFromWire("later"), ScheduledTaskStatus::pending);
  const ScheduledTask task = ScheduledTask::fromJson(parse(R"({"id": "t1", "RunAt": "2026-06-25T08:00:00+02:00"})"));
  ASSERT_TRUE(task.runAt().has_value());
  // The offset is applied on reading: 08:00 at +02:00 is 06:00 in UTC.
  EXPECT_EQ(task.runAt()->toString(Qt::ISODate), "2026-06-25T06:00:00Z");
  EXPECT_FALSE(ScheduledTask::fromJson(parse(R"({"runAtUtc": "soon"})")).runAt().has_value());
  // The copy replaces the status and the result and keeps the rest, as the id shows.
  const ScheduledTask done = task.copyWith(ScheduledTaskStatus::done, QStringLiteral("ok"));
  EXPECT_EQ(done.status, ScheduledTaskStatus::done);
  EXPECT_EQ(done.result, "ok");
  EXPECT_EQ(done.id, "t1");
}

TEST(QovRecords, RunsReadActionsOutcomesAndActivity) {
  const AgentRun run = AgentRun::fromJson(parse(R"({"id": "r", "outcome": " PARTIAL ",
      "Decided": {"action": "Notify", "detail": "door"},
      "acted": ["text", {"tool": "devices.act", "args": {"device": "x", "level": [1, 2.5, null], "on": true},
                         "result": "done"}],
      "durationMs": "0x10"})"));
  EXPECT_EQ(run.outcome, RunOutcome::partial);
  EXPECT_EQ(run.decision, RunDecision::notify);
  EXPECT_EQ(run.detail, "door");
  // The bare text in the list is no action and is skipped, which leaves the object as the one
  // entry.
  ASSERT_EQ(run.actions.size(), 1);
  EXPECT_EQ(run.actions[0].args, "{device: x, level: [1, 2.5, null], on: true}");
  EXPECT_EQ(run.actions[0].result, "done");
  // The duration goes through the same lenient reading as other numbers, so hexadecimal 10 is 16.
  EXPECT_EQ(run.durationMs, 16);
  EXPECT_TRUE(AgentRun::fromJson(parse(R"({"acted": {"tool": "x"}})")).actions.isEmpty());
  EXPECT_EQ(runOutcomeFromWire("fine"), RunOutcome::success);

  const AgentRun quiet = AgentRun::fromJson(parse(R"({"id": "q"})"));
  EXPECT_FALSE(quiet.hasActivity());
  // An error alone counts as activity, so a failed run is not taken for a quiet one.
  EXPECT_TRUE(AgentRun::fromJson(parse(R"({"error": "boom"})")).hasActivity());
  // A value that is absent gives no text, while a null that is present is written out.
  EXPECT_EQ(RunAction::stringify(QJsonValue(QJsonValue::Undefined)), "");
  EXPECT_EQ(RunAction::stringify(QJsonValue()), "null");
}

TEST(QovRecords, RunCardTextsAndLocalTime) {
  const std::unique_ptr<AppLocalizations> en = lookupAppLocalizations(AppLocale(QStringLiteral("en")));
  EXPECT_EQ(qovReceivedText(*en, RunReceived{1, 1, 0, true}), "1 device · 1 event · 0 notes · location");
  EXPECT_EQ(qovReceivedText(*en, RunReceived{0, 2, 1, false}), "0 devices · 2 events · 1 note");
  // Each language counts in its own plural forms and digits.
  const RunReceived some{2, 1, 11, true};
  const std::unique_ptr<AppLocalizations> ar = lookupAppLocalizations(AppLocale(QStringLiteral("ar")));
  // Arabic has a dual form, so two devices are one word without a digit, and 11 takes yet another
  // form of the noun. The Persian line below checks the digits as well.
  EXPECT_EQ(qovReceivedText(*ar, some), "جهازان · حدث واحد · 11 ملاحظةً · الموقع");
  const std::unique_ptr<AppLocalizations> fa = lookupAppLocalizations(AppLocale(QStringLiteral("fa")));
  EXPECT_EQ(qovReceivedText(*fa, some), "۲ دستگاه • ۱ رویداد • ۱۱ یادداشت • موقعیت مکانی");

  const char* old = std::getenv("TZ");
  // Copied at once, because setenv below may change or free the text that getenv points to.
  const QByteArray previous = old ? QByteArray(old) : QByteArray();
  setenv("TZ", "Asia/Tehran", 1);
  // Makes the C library take up the new TZ value.
  tzset();
  EXPECT_EQ(qovRunTime("2026-06-25T08:00:00.000Z"), "25 Jun 2026 11:30");
  // Tehran is 3 hours 30 minutes ahead of UTC, so 21:00 falls on the next day at 00:30.
  EXPECT_EQ(qovRunTime("2026-01-05T21:00:00Z"), "6 Jan 2026 00:30");
  EXPECT_EQ(qovRunTime("2026-06-25T08:00:00"), "25 Jun 2026 08:00");  // no zone: already local
  // A time that cannot be read is shown as it came; an empty one becomes a dash.
  EXPECT_EQ(qovRunTime("yesterday"), "yesterday");
  EXPECT_EQ(qovRunTime(""), "—");
  // A TZ that was not set has to be removed again, since an empty value is not the same as none.
  // The last tzset() then keeps later tests out of Tehran time.
  if (old) setenv("TZ", previous.constData(), 1);
  else unsetenv("TZ");
  tzset();
}

}  // namespace

namespace {

TEST(QovLabels, ProvidersTimesAndIntervalsInWords) {
  const std::unique_ptr<AppLocalizations> t = lookupAppLocalizations(AppLocale(QStringLiteral("en")));
  ASSERT_TRUE(t);
  EXPECT_EQ(qovProviderLabel(*t, "HALVIX"), "Halvix AI");
  EXPECT_EQ(qovProviderLabel(*t, "mistral"), "Mistral");
  EXPECT_EQ(qovProviderLabel(*t, "local"), t->text(tx::settingsAiProviderVoiceMyComputer));
  // Three names are written out and the rest are counted: four providers give three names and
  // "+1".
  EXPECT_EQ(qovChainSummary(*t, {"local", "openai", "halvix", "gemini"}),
            t->text(tx::settingsAiProviderVoiceMyComputer) + " → OpenAI → Halvix AI +1");
  EXPECT_EQ(qovChainSummary(*t, {"mistral"}), "Mistral");

  const QDateTime now = QDateTime::fromString("2026-06-25T12:00:00Z", Qt::ISODate);
  const auto ago = [&](qint64 seconds) { return qovRelative(*t, now.addSecs(-seconds).toString(Qt::ISODate), now); };
  EXPECT_EQ(ago(30), "Just now");
  // Minus 600 seconds is a time ten minutes ahead, as when two clocks differ; it reads as now and
  // not as a negative age.
  EXPECT_EQ(ago(-600), "Just now");
  EXPECT_EQ(ago(59 * 60), "59 min ago");
  // Units are cut and not rounded: 23 hours 59 minutes is still 23 h.
  EXPECT_EQ(ago(23 * 3600 + 59 * 60), "23 h ago");
  EXPECT_EQ(ago(24 * 3600), "1 d ago");
  EXPECT_EQ(qovRelative(*t, "last week", now), "last week");
  EXPECT_EQ(qovRelative(*t, "", now), "Never");

  // The label gives 90 minutes as an hour, while qovIntervalWords() below keeps the 90.
  EXPECT_EQ(qovIntervalLabel(*t, 90), "Every hour");
  EXPECT_EQ(qovIntervalLabel(*t, 60), "Every hour");
  EXPECT_EQ(qovIntervalLabel(*t, 1440), "Every day");
  EXPECT_EQ(qovIntervalLabel(*t, 5), "Every 5 minutes");
  EXPECT_EQ(qovIntervalWords("en", 5), "5 minutes");
  EXPECT_EQ(qovIntervalWords("en", 90), "90 minutes");
  EXPECT_EQ(qovIntervalWords("en", 60), "1 hour");
  EXPECT_EQ(qovIntervalWords("de", 1440), "1 Tag");
  // A trigger without a label of its own is shown by its wire name.
  EXPECT_EQ(qovTriggerLabel(*t, "door.open"), "door.open");
}

}  // namespace
