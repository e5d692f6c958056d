// The device health report: its lenient reading, the auto-heal switch that
// moves at once and goes back on refusal, and the page's load states.

#include "support/test_world.h"

#include "features/provisioning/data/diagnostics_api.h"
#include "features/provisioning/domain/device_diagnostics.h"
#include "features/provisioning/presentation/controller/device_diagnostics_controller.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSignalSpy>
#include <QTest>
#include <QStringList>

#include <optional>

namespace {

// Gives a case's input as one line of text, used to name the failing case.
QString compact(const QJsonObject& obj) { return QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact)); }

class DiagnosticsTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn();
  }
  static FakeReply envelope(const QJsonValue& data) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }
  // The counts are the same whatever devices holds; the tests that use this look only at the
  // groups and their devices.
  static QJsonObject location(const QString& name, const QJsonArray& devices) {
    return QJsonObject{{"location", name}, {"online", 1}, {"total", 2}, {"offline", 1}, {"devices", devices}};
  }
};

}  // namespace

TEST(DiagnosticsReading, LocationGroupsTakeTheirDefaults) {
  struct Case {
    QJsonObject json;
    std::optional<QString> location;
    // Both counts are texts, which lets a missing total show as "?" and keeps 2.5 as "2.5".
    QString online;
    QString total;
    // True for the number 1, false for 0, for a missing count and for the text "3".
    bool hasOffline;
    int devices;
  };
  // A location given as the number 12 is read as "12", and null counts as missing. Of the four
  // entries in the mixed list, the two objects are kept, even the empty one, and "junk" and 4 are
  // dropped, which leaves 2. An object in place of the list gives no devices.
  const QList<Case> cases = {
      {{}, std::nullopt, "0", "?", false, 0},
      {{{"location", "Kitchen"}, {"online", 3}, {"total", 4}, {"offline", 1}}, "Kitchen", "3", "4", true, 0},
      {{{"location", QJsonValue::Null}, {"total", QJsonValue::Null}}, std::nullopt, "0", "?", false, 0},
      {{{"location", 12}, {"online", "2"}, {"total", 2.5}, {"offline", "3"}}, "12", "2", "2.5", false, 0},
      {{{"offline", 0}, {"devices", QJsonArray{QJsonObject{}, "junk", 4, QJsonObject{{"hwId", "x"}}}}},
       std::nullopt, "0", "?", false, 2},
      {{{"devices", QJsonObject{{"hwId", "x"}}}}, std::nullopt, "0", "?", false, 0},
  };
  for (const Case& c : cases) {
    const DiagnosticsLocation g = DiagnosticsLocation::fromJson(c.json);
    const std::string at = compact(c.json).toStdString();
    EXPECT_EQ(g.location, c.location) << at;
    EXPECT_EQ(g.online, c.online) << at;
    EXPECT_EQ(g.total, c.total) << at;
    EXPECT_EQ(g.hasOffline, c.hasOffline) << at;
    EXPECT_EQ(g.devices.size(), c.devices) << at;
  }
}

TEST(DiagnosticsReading, DevicesTakeTheirDefaults) {
  using S = DiagnosticsSeverity;
  struct Case {
    QJsonObject json;
    QString hwId;
    // Falls back to the type when the name is missing or null, so a record with only the type
    // "Hub" is also named "Hub". Without either it has no value.
    std::optional<QString> name;
    std::optional<QString> type;
    bool online;
    S severity;
    QStringList issues;
    bool autoHeal;
  };
  // The two flags need a real boolean: "true" and 1 both read as false. Severity is matched
  // exactly, so "ERROR", "critical" and 3 all end as ok. Issues must come as a list, where the
  // number 7 becomes "7"; the bare text "one" gives no issues.
  const QList<Case> cases = {
      {{}, "", std::nullopt, std::nullopt, false, S::ok, {}, false},
      {{{"hwId", "h1"}, {"deviceName", "Plug"}, {"deviceType", "Extension"}, {"online", true}, {"severity", "error"},
        {"issues", QJsonArray{"Offline 3 h", 7}}, {"autoHealEnabled", true}},
       "h1", "Plug", "Extension", true, S::error, {"Offline 3 h", "7"}, true},
      {{{"deviceType", "Hub"}, {"severity", "warning"}}, "", "Hub", "Hub", false, S::warning, {}, false},
      {{{"hwId", 42}, {"online", "true"}, {"severity", "critical"}, {"autoHealEnabled", 1}},
       "42", std::nullopt, std::nullopt, false, S::ok, {}, false},
      {{{"severity", "ERROR"}, {"issues", "one"}, {"deviceName", QJsonValue::Null}, {"deviceType", "Blind"}},
       "", "Blind", "Blind", false, S::ok, {}, false},
      {{{"severity", 3}, {"online", 1}, {"autoHealEnabled", "true"}}, "", std::nullopt, std::nullopt, false, S::ok, {},
       false},
  };
  for (const Case& c : cases) {
    const DiagnosticsDevice d = DiagnosticsDevice::fromJson(c.json);
    const std::string at = compact(c.json).toStdString();
    EXPECT_EQ(d.hwId, c.hwId) << at;
    EXPECT_EQ(d.name, c.name) << at;
    EXPECT_EQ(d.type, c.type) << at;
    EXPECT_EQ(d.online, c.online) << at;
    EXPECT_EQ(d.severity, c.severity) << at;
    EXPECT_EQ(d.issues, c.issues) << at;
    EXPECT_EQ(d.autoHealEnabled, c.autoHeal) << at;
  }
}

TEST_F(DiagnosticsTest, TheReportIsTheObjectsOfTheListUnderValue) {
  struct Case {
    QJsonValue data;
    int groups;
  };
  // Only a list directly under data is read. The same list one level deeper, under "groups", gives
  // no groups and no error.
  const QList<Case> cases = {
      {QJsonArray{location("Home", {}), "junk", 5, location("Garage", {})}, 2},
      {QJsonObject{{"groups", QJsonArray{location("Home", {})}}}, 0},
      {QJsonObject{}, 0},
      {"text", 0},
  };
  for (const Case& c : cases) {
    backend.on("GET", "/diagnostics/all", envelope(c.data));
    EXPECT_EQ(taskResult(DiagnosticsApi::all(), Millis(10000)).size(), c.groups);
  }
  // A failed request has to throw instead of giving an empty list, or the page could not tell it
  // from a report with nothing in it.
  backend.on("GET", "/diagnostics/all", FakeReply::json(QJsonObject{{"success", false}, {"message", "down"}}, 500));
  EXPECT_THROW(runTask(DiagnosticsApi::all(), Millis(10000)), ApiException);
}

TEST_F(DiagnosticsTest, ALoadFailureShowsTheFailureAndKeepsTheGroupsInMemory) {
  DeviceDiagnosticsController page;
  EXPECT_TRUE(page.isLoading()) << "loading from the start";
  backend.on("GET", "/diagnostics/all", envelope(QJsonArray{location("Home", {QJsonObject{{"hwId", "h1"}}})}));
  taskResult(page.load(), Millis(10000));
  ASSERT_EQ(page.groups().size(), 1);
  EXPECT_FALSE(page.hasFailed());

  // The same page loads again, so the group of the first load is still there to be kept.
  backend.on("GET", "/diagnostics/all", FakeReply::json(QJsonObject{{"success", false}}, 503));
  taskResult(page.load(), Millis(10000));
  EXPECT_TRUE(page.hasFailed());
  EXPECT_FALSE(page.isLoading());
  EXPECT_EQ(page.groups().size(), 1);

  // An object in place of a list reads as an empty report. That is a successful load, so this time
  // the old group does go.
  backend.on("GET", "/diagnostics/all", envelope(QJsonObject{}));
  taskResult(page.load(), Millis(10000));
  EXPECT_FALSE(page.hasFailed()) << "the next load clears the failure";
  EXPECT_TRUE(page.groups().isEmpty()) << "all clear";
}

TEST_F(DiagnosticsTest, ARefusedAutoHealGoesBackWithTheFailureMessage) {
  // The cases pick these devices by index: 0 has an id and is off, 1 has no id, 2 is already on.
  backend.on("GET", "/diagnostics/all",
             envelope(QJsonArray{location("Home", {QJsonObject{{"hwId", "h1"}}, QJsonObject{{"deviceName", "No id"}},
                                                   QJsonObject{{"hwId", "h3"}, {"autoHealEnabled", true}}})}));
  struct Case {
    int device;
    bool enabled;
    FakeReply reply;
    QString sentHwId;
    // True when the switch stays where the toggle put it, false when it must return to its earlier
    // state.
    bool kept;
  };
  // A device without an id is still sent, with an empty hwId. The last reply names no error
  // status; its success member of false is enough to count as a refusal.
  const QList<Case> cases = {
      {0, true, envelope(QJsonObject{}), "h1", true},
      {1, true, envelope(QJsonObject{}), "", true},
      {2, false, FakeReply::json(QJsonObject{{"success", false}, {"message", "not yours"}}, 403), "h3", false},
      {0, true, FakeReply::json(QJsonObject{{"success", false}}), "h1", false},
  };
  for (const Case& c : cases) {
    // A new page loads the report afresh, so a switch moved in one case does not carry over into
    // the next.
    DeviceDiagnosticsController page;
    taskResult(page.load(), Millis(10000));
    QSignalSpy messages(&page, &DeviceDiagnosticsController::message);
    // The page keeps its devices as JSON, so the flag is read through fromJson(). It has to be
    // read before the toggle, which changes it at once.
    const bool before = DiagnosticsDevice::fromJson(page.groups()[0].devices[c.device]).autoHealEnabled;
    // The log is shared by all the cases; without this the requests of earlier rounds would be
    // counted below.
    backend.clearLog();
    backend.enqueue("POST", "/diagnostics/setAutoHeal", c.reply);

    // Started but not waited for, which leaves a moment to look at the switch before the reply has
    // been handled.
    const Started<bool> pending = startVoid(page.toggleAutoHeal(0, c.device, c.enabled));
    EXPECT_EQ(DiagnosticsDevice::fromJson(page.groups()[0].devices[c.device]).autoHealEnabled, c.enabled)
        << "the switch moves at once";
    // The reply is handled only while the event loop runs, and qWaitFor() keeps it running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pending.done(); }, 10000));

    const QList<RecordedRequest> sent = backend.requestsTo("/diagnostics/setAutoHeal");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].json(), (QJsonObject{{"hwId", c.sentHwId}, {"enabled", c.enabled}}));
    // For the third device: it was on, the test asks for off, the reply is a 403, so it must be on
    // again.
    EXPECT_EQ(DiagnosticsDevice::fromJson(page.groups()[0].devices[c.device]).autoHealEnabled,
              c.kept ? c.enabled : before);
    // A successful change is silent; a refused one gives exactly one message.
    EXPECT_EQ(messages.size(), c.kept ? 0 : 1);
    if (!c.kept) {
      // The text is fixed: the backend's own "not yours" does not appear in it.
      EXPECT_EQ(messages[0][0].toString(), "Could not update auto-heal");
    }
  }
}
