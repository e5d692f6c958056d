// The AI nodes page (ages, live and highlighted states, odd answers) and the
// diagnostics report's readers and failure texts.

#include "selection_world.h"

#include "core/design_system/hv_surface.h"
#include "features/settings/presentation/screens/ai_diagnostics_screen.h"
#include "features/settings/presentation/screens/ai_nodes_presence_screen.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/settings.h"

#include <QJsonDocument>

namespace {

using NodesTest = SelectionWorld;
using DiagnosticsTest = SelectionWorld;

// Feeds regular and odd JSON to the nodes page, the diagnostics page and the diagnostics readers,
// and compares the resulting texts. The TEST cases call functions directly with the English texts.
// The TEST_F cases register a backend answer, open the page, wait until loading() is false, and
// read the widgets by object name after settling. The answer must be registered first, because
// opening the page starts its load. diagJson gives an empty object for text that does not parse,
// so a typing slip in a case does not announce itself.
QJsonObject diagJson(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

}  // namespace

TEST(AiNodesAge, TruncatedAtEachUnit) {
  const AppLocalizationsEn t;
  // The current time is passed in, so the result does not depend on the clock of the machine.
  const QDateTime now = QDateTime::fromString("2024-05-01T12:00:00Z", Qt::ISODate);
  struct Case {
    qint64 secondsAgo;
    QString text;
  };
  // Most cases sit on either side of a limit: 59 s is still "just now" and 60 s is one minute,
  // 3599 s is 59 minutes, 86340 s is 23 hours and 86400 s is one day. The age of -30 lies in the
  // future, as when a node's clock runs ahead, and must not give a negative number.
  for (const Case& c : {Case{-30, t.text(tx::settingsAiNodesJustNow)}, Case{59, t.text(tx::settingsAiNodesJustNow)},
                        Case{60, t.text(tx::settingsAiNodesMinutesAgo, 1)}, Case{3599, t.text(tx::settingsAiNodesMinutesAgo, 59)},
                        Case{23 * 3600 + 59 * 60, t.text(tx::settingsAiNodesHoursAgo, 23)}, Case{24 * 3600, t.text(tx::settingsAiNodesDaysAgo, 1)}}) {
    SCOPED_TRACE(c.secondsAgo);
    EXPECT_EQ(AiNodesPresenceScreen::ago(t, now.addSecs(-c.secondsAgo), now), c.text);
  }
}

TEST_F(NodesTest, LiveStatesAndTheOnlineHighlight) {
  // The entries differ on purpose: the third has capitalised keys and an account id but no name,
  // the fourth has no state, and the last is not an object.
  backend.on("GET", "/AiPlatform/nodes/presence",
             ok(QJsonObject{{"value", QJsonArray{QJsonObject{{"name", "Hub"}, {"kind", "hub"}, {"state", "online"}},
                                                 QJsonObject{{"name", "Desk"}, {"state", "warming"}},
                                                 QJsonObject{{"AccountId", "acc-9"}, {"State", "busy"}},
                                                 QJsonObject{{"name", "Old"}},
                                                 "not a node"}}}));
  AiNodesPresenceScreen* page = openPage<AiNodesPresenceScreen>([] { return new AiNodesPresenceScreen; });
  ASSERT_TRUE(page);
  ASSERT_TRUE(drive([page] { return !page->loading(); }));
  settle();
  const AppLocalizations& t = AppLocalizations::of(page);
  // Four names for five entries: the text entry is dropped without spoiling the rest, and the
  // account id stands in for the missing name.
  EXPECT_EQ(textsOf(page, "ai-node-name"), (QStringList{"Hub", "Desk", "acc-9", "Old"}));
  EXPECT_EQ(textsOf(page, "ai-node-state"),
            (QStringList{t.text(tx::aiNodeStateLive), t.text(tx::aiNodeStateWarming), t.text(tx::aiNodeStateBusy), t.text(tx::aiNodeStateOffline)}));
  // A node without a state counts as offline, the only state here with a hollow dot.
  EXPECT_EQ(textsOf(page, "ai-node-dot"), (QStringList{"●", "●", "●", "○"}));
  QList<bool> highlighted;
  for (HvSurface* row : page->findChildren<HvSurface*>("ai-node-row")) highlighted << row->isHighlighted();
  // The highlight is narrower than the filled dot: warming and busy nodes have the dot, but only
  // "online" is highlighted.
  EXPECT_EQ(highlighted, (QList<bool>{true, false, false, false}));
  EXPECT_EQ(textsOf(page, "ai-node-kind").first(), t.text(tx::settingsAiNodesHub));
}

TEST_F(NodesTest, ANonListAnswerIsTheEmptyState) {
  // The request succeeds, so a value of the wrong type is shown as having no nodes and not as an
  // error.
  backend.on("GET", "/AiPlatform/nodes/presence", ok(QJsonObject{{"value", "none"}}));
  AiNodesPresenceScreen* page = openPage<AiNodesPresenceScreen>([] { return new AiNodesPresenceScreen; });
  ASSERT_TRUE(page);
  ASSERT_TRUE(drive([page] { return !page->loading(); }));
  settle();
  EXPECT_TRUE(find(page, "ai-nodes-empty"));
}

TEST(AiDiagnosticsRead, ConvertersAndRouting) {
  using namespace AiDiagnosticsRead;
  const AppLocalizationsEn t;
  EXPECT_TRUE(asBool(QJsonValue(true)));
  EXPECT_TRUE(asBool(QJsonValue("true")));
  EXPECT_TRUE(asBool(QJsonValue(1)));
  // Of the texts tried only "true" counts as true; other words are false, however affirmative.
  EXPECT_FALSE(asBool(QJsonValue("yes")));
  EXPECT_EQ(asNum(QJsonValue("2.5")), 2.5);
  // Text that is not a number gives 0 and raises no error.
  EXPECT_EQ(asNum(QJsonValue("x")), 0);
  // Empty entries are dropped and numbers are turned into text, so the result can be shorter than
  // the input.
  EXPECT_EQ(asStrList(QJsonArray{"a", "", 3}), (QStringList{"a", "3"}));
  struct Case {
    const char* json;
    QString text;
  };
  // The sample may come under routing_sample, routingSample or routing, as plain text or as an
  // object, and "Provider" is read with its capital too. Texts are trimmed, a reason can stand
  // alone, and an empty object or a number gives no text.
  for (const Case& c : {Case{R"({"routing_sample": "  Halvix picks OpenAI. "})", "Halvix picks OpenAI."},
                        Case{R"({"routingSample": {"Provider": "openai", "model": "gpt-4o", "reason": "cheapest"}})",
                             t.text(tx::settingsAiDiagnosticsRoutingLine, "openai (gpt-4o)") + " cheapest"},
                        Case{R"({"routing": {"reason": " busy "}})", "busy"},
                        Case{R"({"routing": {}})", ""},
                        Case{R"({"routing": 5})", ""}}) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(routingText(t, diagJson(c.json)), c.text);
  }
  // A routing text alone does not make a report, nor do an empty summary or nodes that are not a
  // list.
  EXPECT_TRUE(nothingToReport(diagJson(R"({"routing": "OpenAI", "summary": {}, "mesh": {"nodes": "x"}})")));
  EXPECT_FALSE(nothingToReport(diagJson(R"({"value": [{"location": "Hall"}]})")));
}

TEST_F(DiagnosticsTest, ReportsAndTheirCards) {
  const AppLocalizationsEn t;
  struct Case {
    const char* name;
    // A QJsonValue, because the body can be a bare array as well as an object.
    QJsonValue data;
    // Headings as shown, in upper case. An empty list also means that the page must say there is
    // nothing to report.
    QStringList sections;
    QStringList texts;  // "objectName=text" that must show
  };
  // The first case gives online and offline counts but no total, and the ratio then shows "?"
  // instead of adding them up to 2. An empty mesh keeps its section and shows a text in it. A load
  // of 0.456 is shown as 46, so it is rounded and not cut off at 45.
  const QList<Case> cases = {
      {"a bare list", QJsonArray{QJsonObject{{"location", "Hall"}, {"online", 1}, {"offline", 1},
                                             {"devices", QJsonArray{QJsonObject{{"deviceType", "Lamp"}}}}}},
       {t.text(tx::settingsAiDiagnosticsSectionDeviceHealth).toUpper()},
       {"ai-diagnostics-ratio=" + t.text(tx::settingsAiDiagnosticsOnlineRatio, 1, "?"), "ai-diagnostics-device=Lamp"}},
      {"only routing", QJsonObject{{"routing", "OpenAI"}}, {}, {}},
      {"a mesh without nodes", QJsonObject{{"mesh", QJsonObject{{"nodes", QJsonArray{}}}}, {"voice_engines", QJsonArray{"whisper"}}},
       {t.text(tx::settingsAiDiagnosticsSectionDevices).toUpper(), t.text(tx::settingsAiDiagnosticsSectionCapabilities).toUpper()},
       {"ai-diagnostics-no-mesh-text=" + t.text(tx::settingsAiDiagnosticsNoMesh)}},
      {"a node's load", QJsonObject{{"mesh", QJsonObject{{"nodes", QJsonArray{QJsonObject{{"node_id", "desk"}, {"online", true},
                                                                                            {"load", 0.456}}}}}}},
       {t.text(tx::settingsAiDiagnosticsSectionDevices).toUpper()},
       {"ai-diagnostics-load=" + t.text(tx::settingsAiDiagnosticsLoad, 46), "ai-diagnostics-node-title=desk"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each pass registers a new answer for the same route and opens a new page, so no case sees
    // the data of the one before.
    backend.on("GET", "/diagnostics/all", ok(c.data));
    AiDiagnosticsScreen* page = openPage<AiDiagnosticsScreen>([] { return new AiDiagnosticsScreen; });
    ASSERT_TRUE(page);
    ASSERT_TRUE(drive([page] { return !page->loading(); }));
    settle();
    EXPECT_FALSE(page->errorText());
    EXPECT_EQ(textsOf(page, "ai-diagnostics-section"), c.sections);
    // The two must exclude each other: either some section shows or the "nothing" widget does.
    EXPECT_EQ(find(page, "ai-diagnostics-nothing") != nullptr, c.sections.isEmpty());
    for (const QString& expected : c.texts) {
      // The name is what stands before the first equals sign. The text is everything after it, so
      // it may contain further equals signs.
      const QString name = expected.section(u'=', 0, 0);
      EXPECT_TRUE(textsOf(page, name).contains(expected.section(u'=', 1))) << expected.toStdString();
    }
  }
}

TEST_F(DiagnosticsTest, BothFailureTextsThenRetry) {
  const AppLocalizationsEn t;
  // A server that answers with a refusal gives the "unavailable" text; the cut network further
  // down gives the "load failed" one.
  backend.on("GET", "/diagnostics/all", refused(503));
  AiDiagnosticsScreen* page = openPage<AiDiagnosticsScreen>([] { return new AiDiagnosticsScreen; });
  ASSERT_TRUE(page);
  ASSERT_TRUE(drive([page] { return !page->loading(); }));
  EXPECT_EQ(page->errorText().value_or(""), t.text(tx::settingsAiDiagnosticsUnavailable));
  settle();
  ASSERT_TRUE(find(page, "ai-diagnostics-retry"));
  cutNetwork();
  // Calls load() again on the same page, so the second failure has to replace the text left by the
  // first.
  ASSERT_TRUE(runTask(page->load(), Millis(30000)));
  EXPECT_EQ(page->errorText().value_or(""), t.text(tx::settingsAiDiagnosticsLoadFailed));
}
