// The calls tab over the call history the backend serves: one row per call,
// the merge that never empties the tab, the pulls, the delayed reload and
// deleting a call with its duplicate records.

#include "calls_ui_world.h"

#include "core/i18n/app_locale.h"
#include "core/runtime/service_owner.h"
#include "core/shared/utils/clock_text.h"
#include "core/voice_assist/ai_call_history_part.h"
#include "features/calls/services/call_history_store.h"
#include "core/shared/services/storage/preferences.h"
#include "features/messages/domain/call_log_rules.h"
#include "features/messages/presentation/controller/calls_tab_controller.h"
#include "features/messages/presentation/widgets/calls_tab_view.h"
#include "support/scoped_locale.h"
#include "l10n/keys/ai.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QRegularExpression>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// `msAfterBase` counts forward, so a larger value is a later call, while `record()` in the world
// header counts seconds backwards. The id joins peer and offset, so two logs of one peer at one
// offset share their id.
CallHistoryLog log(const QString& peer, bool outgoing, qint64 msAfterBase, std::optional<int> duration = std::nullopt) {
  CallHistoryLog l;
  l.id = peer + QString::number(msAfterBase);
  l.peerId = peer;
  l.outgoing = outgoing;
  l.startedAt = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC).addMSecs(msAfterBase);
  l.duration = duration;
  return l;
}

// The window is closed at 4000 ms and looks at distance only: the last row passes the later record
// first and still gets a match. Peer and direction must both agree, however close the times are.
TEST(CallLogRulesTest, RecordsOfOneCallAreThoseOfOnePeerAndDirectionWithinFourSeconds) {
  struct Case {
    const char* what;
    CallHistoryLog a, b;
    bool duplicates;
  };
  const QList<Case> cases = {
      {"4 s apart", log("dana", false, 0), log("dana", false, 4000), true},
      {"just over 4 s", log("dana", false, 0), log("dana", false, 4001), false},
      {"other direction", log("dana", false, 0), log("dana", true, 1000), false},
      {"other peer", log("dana", false, 0), log("eli", false, 1000), false},
      {"earlier", log("dana", false, 4000), log("dana", false, 0), true},
  };
  for (const Case& c : cases) EXPECT_EQ(CallLogRules::areDuplicates(c.a, c.b), c.duplicates) << c.what;
}

// The rows put neighbouring ranks against each other, so each record that wins has to beat a trait
// ranked below its own: the e-mail beats video, and video beats a 40 s duration. A blank e-mail
// has to lose to video, or spaces would count as an address.
TEST(CallLogRulesTest, OfTwoRecordsOfOneCallThePreferenceKeepsTheMoreTellingOne) {
  CallHistoryLog plain = log("dana", false, 0);
  CallHistoryLog noPeer = plain;
  noPeer.peerId.clear();
  CallHistoryLog withMail = plain;
  withMail.peerEmail = "dana@example.com";
  CallHistoryLog blankMail = plain;
  blankMail.peerEmail = "   ";
  CallHistoryLog video = plain;
  video.isVideo = true;
  CallHistoryLog longer = plain;
  longer.duration = 40;
  CallHistoryLog later = plain;
  later.startedAt = plain.startedAt.addSecs(2);
  // Equal to `plain` in every field but a separate object, so only its address can tell which
  // argument a tie returned.
  const CallHistoryLog twin = plain;
  struct Case {
    const char* what;
    // References, not copies: the check compares addresses, so the members must name the very
    // objects passed to `prefer`.
    const CallHistoryLog& a;
    const CallHistoryLog& b;
    const CallHistoryLog& kept;
  };
  const QList<Case> cases = {
      {"a peer id first", noPeer, plain, plain},
      {"an e-mail next", withMail, video, withMail},
      {"a blank e-mail is none", blankMail, video, video},
      {"video over voice", longer, video, video},
      {"the longer", plain, longer, longer},
      {"the later", later, plain, later},
      {"a tie keeps b", plain, twin, twin},
  };
  // Comparing addresses also requires `prefer` to return one of its two arguments; a returned copy
  // would fail every row.
  for (const Case& c : cases) EXPECT_EQ(&CallLogRules::prefer(c.a, c.b), &c.kept) << c.what;
}

// No duration and a zero duration both give an empty suffix. Minutes are not folded into hours:
// 3725 s is 62 × 60 + 5 and reads "62m 5s". From 60 s on the seconds stay even when they are 0.
TEST(CallLogRulesTest, DurationSuffixes) {
  const QList<std::pair<std::optional<int>, QString>> cases = {
      {std::nullopt, ""}, {0, ""}, {1, " • 1s"}, {59, " • 59s"}, {60, " • 1m 0s"}, {3725, " • 62m 5s"}};
  for (const auto& [seconds, suffix] : cases) EXPECT_EQ(CallLogRules::durationSuffix(seconds), suffix);
  // In the reader's own units and digits.
  const std::pair<const char*, const char*> languages[] = {
      {"de", " • 1 Min. 15 Sek."}, {"zh", " • 1分15秒"}, {"fa", " • ۱ دقیقه و ۱۵ ثانیه"}};
  for (const auto& [tag, suffix] : languages) {
    const auto texts = lookupAppLocalizations(AppLocale::fromTag(QString::fromLatin1(tag)));
    // 75 s splits into 1 minute and 15 seconds in every language. The expected text goes through
    // `fromUtf8` because the Chinese and Persian strings hold characters outside ASCII.
    EXPECT_EQ(CallLogRules::durationSuffix(75, *texts), QString::fromUtf8(suffix)) << tag;
  }
}

// Holds a controller whose ports only write into the lists below, so a test reads messages,
// previews and conversation refreshes from there. `SetUp` does not start it; each test first
// chooses what the backend serves.
class CallsTabTest : public CallsUiWorld {
protected:
  // The base runs first because it signs in and puts an empty list on "/Call/logs" before the
  // controller exists.
  void SetUp() override {
    CallsUiWorld::SetUp();
    tab = std::make_unique<CallsTabController>();
    CallsTabController::Ports ports;
    ports.showMessage = [this](const QString& text) { shown.append(text); };
    // One call of the port adds one entry, so `previews.size()` counts updates, not previews.
    ports.notePreviews = [this](const QList<CallLogRules::InboxPreview>& p) { previews.append(p); };
    ports.refreshConversation = [this](const QString& peer) { refreshed.append(peer); };
    tab->setPorts(std::move(ports));
  }
  // The controller goes before the base tears down the world it works with, and while the lists
  // its ports write to still exist.
  void TearDown() override {
    tab.reset();
    CallsUiWorld::TearDown();
  }
  // Starts the tab and waits for its first load.
  void startWith(const QJsonArray& records) {
    // The records must be in place before `start()`, which sends the first request. They must not
    // be empty either: the wait below asks for a filled list and for exactly one request since the
    // log was last cleared. A failed wait leaves only this helper, not the test that called it.
    serveLogs(records);
    tab->start();
    ASSERT_TRUE(driveUntil(clock, [&] { return backend.requestsTo("/Call/logs").size() == 1 && !tab->callLogs().isEmpty(); }));
  }
  // Ids of the merged rows as shown, in their order; `callLogs()` gives the unmerged records
  // instead.
  QStringList rowIds() {
    QStringList out;
    for (const CallHistoryLog& l : tab->rows()) out << l.id;
    return out;
  }

  std::unique_ptr<CallsTabController> tab;
  QStringList shown;
  QStringList refreshed;
  QList<QList<CallLogRules::InboxPreview>> previews;
};

// "a" and "b" lie 3 s apart and merge, while "c" and "d" lie 5 s apart and stay two rows. "b" is
// the older of its pair but wins, because a longer duration ranks above a later start.
TEST_F(CallsTabTest, TwoRecordsOfOneCallShowAsOneRowKeepingTheDuration) {
  startWith({record("a", "dana", 0), record("b", "dana", 3, {{"durationSeconds", 40}}), record("c", "eli", 100),
             record("d", "eli", 105)});
  EXPECT_EQ(tab->callLogs().size(), 4) << "the tab keeps every record";
  EXPECT_EQ(rowIds(), (QStringList{"b", "c", "d"}));
  EXPECT_EQ(CallLogRules::durationSuffix(tab->rows().first().duration), " • 40s");
}

// The tab merges each store list into what it already shows, so a shorter or empty list removes no
// record that has an id. Records without an id have nothing to be matched by and last only as long
// as the store's list holds them.
TEST_F(CallsTabTest, AnEmptyStoreListNeverEmptiesTheTab) {
  startWith({record("a", "dana", 0), record("b", "eli", 60)});
  // A record the store holds without an id (a call this device recorded) shows too.
  CallHistoryLog local = log("gus", false, -30000);
  local.id.clear();
  CallHistoryStore::instance().add(local);
  // The clock is not driven after `add`, so the tab has to take up the store's change at once.
  ASSERT_EQ(tab->callLogs().size(), 3);
  // No stored copy to show first: the store goes straight to the server's empty list.
  ASSERT_TRUE(Preferences::instance().remove(CallHistoryStore::cacheKey("me")));
  serveLogs({});
  ASSERT_TRUE(refreshStore());
  // Shows that the store really became empty, so the three records checked next can only come from
  // the tab's own merge and not from a refresh that changed nothing.
  ASSERT_TRUE(CallHistoryStore::instance().logs().value().isEmpty());
  EXPECT_EQ(tab->callLogs().size(), 3);
  // A later list keeps what the tab had and adds what is new.
  serveLogs({record("c", "fay", 10)});
  ASSERT_TRUE(refreshStore());
  // Newest first: the three calls started 0, 10 and 60 s before the base time, which puts the new
  // "c" between the two kept ones.
  EXPECT_EQ(rowIds(), (QStringList{"a", "c", "b"})) << "ids kept, the record without one gone with its store list";
}

// Dana has a missed call at the base time and an outgoing one 600 s earlier; only the newer gives
// the preview. A declined incoming call reads as "Incoming", so of these outcomes only "missed"
// changes the wording.
TEST_F(CallsTabTest, EachPeersNewestCallBecomesItsInboxPreviewInOneUpdate) {
  startWith({record("a", "dana", 0, {{"outcome", "missed"}}), record("b", "dana", 600, {{"direction", "outgoing"}}),
             record("c", "eli", 60, {{"outcome", "declined"}, {"callType", "video"}}),
             record("d", "fay", 120, {{"direction", "outgoing"}, {"callType", "video"}})});
  // One entry means that all three peers came in a single call of the port.
  ASSERT_EQ(previews.size(), 1);
  QStringList texts;
  for (const auto& p : previews.first()) texts << p.person.value("userId").toString() + ": " + p.text;
  EXPECT_EQ(texts, (QStringList{"dana: Missed Voice call", "eli: Incoming Video call", "fay: Outgoing Video call"}));
}

// The rows sit on both sides of each limit: 9 calls ignore even a 120 px pull, 31 px does nothing
// with 10 calls, and 32 px reveals the search without a reload. At 90 px the same pull does both.
TEST_F(CallsTabTest, ThePullRevealsTheSearchFromTenCallsAndReloadsOnceAtATime) {
  struct Case {
    int calls;
    int pull;
    bool revealed;
    int reloads;
  };
  for (const Case& c : {Case{9, 120, false, 0}, Case{10, 31, false, 0}, Case{10, 32, true, 0}, Case{10, 90, true, 1}}) {
    SCOPED_TRACE(testing::Message() << c.calls << " calls, " << c.pull << " px");
    // Each row needs a fresh controller, since a search revealed by one row would still be
    // revealed in the next. This one has no ports set, and the store is reset so that the previous
    // row's calls do not count.
    tab = std::make_unique<CallsTabController>();
    CallHistoryStore::instance().reset();
    // The wait below looks for exactly one request, so those of the previous row must be gone
    // first.
    backend.clearLog();
    serveLogs(distinctCalls(c.calls));
    tab->start();
    ASSERT_TRUE(driveUntil(clock, [&] {
      return backend.requestsTo("/Call/logs").size() == 1 && tab->callLogs().size() == c.calls;
    }));
    (void)driveUntil(clock, [] { return false; }, 100);
    // The wait above has a condition that is never true and just lets 100 ms pass, so anything
    // left of the first load lands before the log is cleared and is not counted as a reload.
    backend.clearLog();
    tab->onPull(c.pull);
    // A second pull while the reload runs starts nothing.
    tab->onPull(c.pull);
    (void)driveUntil(clock, [] { return false; }, 200);
    EXPECT_EQ(tab->isSearchRevealed(), c.revealed);
    EXPECT_EQ(backend.requestsTo("/Call/logs").size(), c.reloads);
    // The flag has to fall again once the reload is over, or later pulls would be taken for ones
    // made during a reload.
    EXPECT_FALSE(tab->isRefreshing());
  }
}

// With 9 calls the text is stored but has no effect. Once the list grows to 12 it applies without
// being set again, and "PEER3" finds "peer3" whatever the case of its letters.
TEST_F(CallsTabTest, TheFilterAppliesOnlyWhileTheListIsSearchable) {
  startWith(distinctCalls(9));
  tab->setFilterText("PEER3");
  EXPECT_EQ(tab->rows().size(), 9);
  serveLogs(distinctCalls(12));
  ASSERT_TRUE(refreshStore());
  EXPECT_EQ(rowIds(), QStringList{"c3"});
  // The spaces around the text must be dropped for this to match; the rest is part of each
  // record's e-mail address, so all 12 rows come back.
  tab->setFilterText(" example.com ");
  EXPECT_EQ(tab->rows().size(), 12);
  tab->setFilterText("nobody");
  EXPECT_TRUE(tab->rows().isEmpty());
}

// The steps add up from the first call: 400 + 299 = 699 ms without a request, then 700 ms. The
// second call, made at 400 ms, neither brings the reload forward nor adds one.
TEST_F(CallsTabTest, DelayedReloadsWithinItsWindowComeAsOne) {
  startWith({record("a", "dana", 0)});
  // Removes the request of the first load, so that the counts below hold delayed reloads only.
  backend.clearLog();
  tab->scheduleRefresh();
  clock.advance(Millis(400));
  tab->scheduleRefresh();
  clock.advance(Millis(299));
  EXPECT_TRUE(backend.requestsTo("/Call/logs").isEmpty());
  clock.advance(Millis(1));
  ASSERT_TRUE(driveUntil(clock, [&] { return backend.requestsTo("/Call/logs").size() == 1; }));
  (void)driveUntil(clock, [] { return false; }, 100);
  EXPECT_EQ(backend.requestsTo("/Call/logs").size(), 1);
}

// The call passed in is "b", 2 s away from both "a" and "c", so the group is all three. They are
// deleted in list order, not starting with the one passed, and the failure of "b" does not keep
// "c" from being tried.
TEST_F(CallsTabTest, DeletingACallDeletesItsDuplicatesInTurnAndReportsWhatWent) {
  startWith({record("a", "dana", 0), record("b", "dana", 2), record("c", "dana", 4), record("x", "eli", 100)});
  backend.on("DELETE", "/Call/logs/a", ok(QJsonValue()));
  backend.on("DELETE", "/Call/logs/b", FakeReply::json(QJsonObject{{"success", false}}, 500));
  backend.on("DELETE", "/Call/logs/c", ok(QJsonValue()));
  backend.clearLog();
  ASSERT_TRUE(drive(tab->deleteCallLogGroup(tab->callLogs().at(1))));
  QStringList paths;
  for (const RecordedRequest& r : backend.requests())
    if (r.method == "DELETE") paths << r.path;
  EXPECT_EQ(paths, (QStringList{"/Call/logs/a", "/Call/logs/b", "/Call/logs/c"}));
  EXPECT_EQ(shown, QStringList{"Deleted 2 of 3 call logs"});
  QStringList left;
  for (const CallHistoryLog& l : tab->callLogs()) left << l.id;
  // Only records whose deletion succeeded leave the tab: "b" failed and stays, next to "x" which
  // was not part of the group.
  EXPECT_EQ(left, (QStringList{"b", "x"}));
  // One refresh for the whole group, although three requests were sent.
  EXPECT_EQ(refreshed, QStringList{"dana"});

  shown.clear();
  // Differs from `ok()` only in its body, so `success: false` alone has to count as a failure,
  // without an error status.
  backend.on("DELETE", "/Call/logs/x", FakeReply::json(QJsonObject{{"success", false}}));
  // With "a" and "c" gone, index 1 is now "x". The failure leaves it in place, so the same index
  // serves for the second try.
  ASSERT_TRUE(drive(tab->deleteCallLogGroup(tab->callLogs().at(1))));
  EXPECT_EQ(shown, QStringList{"Failed to delete call log"});
  backend.on("DELETE", "/Call/logs/x", ok(QJsonValue()));
  ASSERT_TRUE(drive(tab->deleteCallLogGroup(tab->callLogs().at(1))));
  EXPECT_EQ(shown.last(), "Call log deleted");

  // A record without an id and no duplicate with one deletes nothing and says nothing.
  shown.clear();
  backend.clearLog();
  CallHistoryLog orphan = log("zed", false, 50000);
  orphan.id.clear();
  // The orphan was never in the tab and lies far from every record there, so the group holds
  // nothing with an id to send.
  ASSERT_TRUE(drive(tab->deleteCallLogGroup(orphan)));
  EXPECT_TRUE(backend.requests().isEmpty());
  EXPECT_TRUE(shown.isEmpty());
}

class CallsTabViewTest : public CallsTabTest {};

// The view is built before the controller starts and has to follow it from then on: page 0 holds
// the empty text, page 1 the list.
TEST_F(CallsTabViewTest, TheTabShowsTheEmptyTextTheListAndNoMatch) {
  CallsTabView view(tab.get());
  view.resize(420, 560);
  view.show();
  auto* pages = view.findChild<QStackedWidget*>();
  ASSERT_TRUE(pages);
  EXPECT_EQ(pages->currentIndex(), 0);
  EXPECT_EQ(view.findChild<QLabel*>("calls-empty")->text(), "No call history yet.");

  startWith(distinctCalls(12));
  EXPECT_EQ(pages->currentIndex(), 1);
  EXPECT_EQ(view.model()->rowCount(), 12);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(view.findChild<QWidget*>("calls-list"))->text(QAccessible::Name), "Calls")
      << "a reader says what the list holds";
  // `isVisibleTo` asks whether the widget would show if the view did, so the result does not hang
  // on the window really being on screen.
  EXPECT_FALSE(view.findChild<QWidget*>("calls-search")->isVisibleTo(&view));
  tab->onPull(40);
  EXPECT_TRUE(view.findChild<QWidget*>("calls-search")->isVisibleTo(&view));
  // Typing into the field, rather than calling `setFilterText`, also tests the path from the line
  // edit to the controller.
  QTest::keyClicks(view.findChild<QWidget*>("calls-search")->findChild<QLineEdit*>(), "nobody");
  EXPECT_EQ(view.findChild<QLabel*>("calls-no-match")->text(), "No matching calls");
  EXPECT_TRUE(view.findChild<QLabel*>("calls-no-match")->isVisibleTo(&view));
}

// Rows are newest first, so row 1 is "b", the older call.
TEST_F(CallsTabViewTest, TheRowMenuDeletesTheCall) {
  CallsTabView view(tab.get());
  startWith({record("a", "dana", 0), record("b", "eli", 60)});
  backend.on("DELETE", "/Call/logs/b", ok(QJsonValue()));
  QObject owner;
  const QList<QAction*> actions = view.rowMenuActions(1, &owner);
  ASSERT_EQ(actions.size(), 1);
  EXPECT_EQ(actions.first()->text(), "Delete");
  // Triggering only starts the deletion; the row goes once the backend has answered, which is why
  // the row count is waited for.
  actions.first()->trigger();
  ASSERT_TRUE(driveUntil(clock, [&] { return view.model()->rowCount() == 1; }));
  EXPECT_EQ(shown, QStringList{"Call log deleted"});
}

// Ten records are the fewest with which a pull can reveal the search. The oldest started 600000 s,
// nearly 7 days, before the base time, so the pictures show calls of different days.
TEST_F(CallsTabViewTest, Pictures) {
  startWith({record("a", "dana", 0, {{"durationSeconds", 95}}), record("b", "eli", 300, {{"outcome", "missed"}}),
             record("c", "fay", 4000, {{"direction", "outgoing"}, {"callType", "video"}, {"durationSeconds", 42}}),
             record("d", "gus", 90000, {{"outcome", "declined"}}), record("e", "hana", 100000),
             record("f", "ivo", 200000), record("g", "jun", 300000), record("h", "kai", 400000),
             record("i", "lena", 500000), record("j", "max", 600000)});
  shots("calls_tab_list", [&] { return new CallsTabView(tab.get()); }, QSize(420, 560),
        {.parts = {"calls-list"}});
  // The revealed state lives in the controller, so the views made afterwards open with the search
  // showing.
  tab->onPull(40);
  shots("calls_tab_search", [&] { return new CallsTabView(tab.get()); }, QSize(420, 560),
        {.parts = {"calls-search", "calls-list"}});
  // A second controller that is never started has no calls, while `tab` keeps its ten.
  CallsTabController empty;
  shots("calls_tab_empty", [&] { return new CallsTabView(&empty); }, QSize(420, 560),
        {.parts = {"calls-empty"}});
}

}  // namespace

// The empty page and the list page each carry an AI call section, so one call yields two tiles
// with the same object name. The AI history alone is enough to hide the empty text, though the
// call log has no entries yet.
TEST_F(CallsTabViewTest, RecentAiCallsSitAboveTheCallLogInBothLayouts) {
  backend.on("GET", "/api/AiCall/history",
             FakeReply::json(QJsonObject{{"success", true},
                                         {"data", QJsonObject{{"calls", QJsonArray{QJsonObject{{"id", "r1"}, {"state", "callee_speaking"}}}}}}}));
  CallsTabView view(tab.get());
  view.resize(420, 560);
  view.show();
  ASSERT_TRUE(driveUntil(clock, [&] { return view.findChildren<QWidget*>("ai-call-r1").size() == 2; }))
      << "each layout's section loads its 20";
  for (const RecordedRequest& asked : backend.requestsTo("/api/AiCall/history")) EXPECT_EQ(asked.query.queryItemValue("take"), "20");
  EXPECT_FALSE(view.findChild<QLabel*>("calls-empty")->isVisibleTo(&view)) << "AI calls are call history too";
  const AppLocalizations& t = AppLocalizations::of(&view);
  for (QWidget* tile : view.findChildren<QWidget*>("ai-call-r1"))
    EXPECT_EQ(tile->findChild<QLabel*>("ai-call-tile-subtitle")->text(), t.text(tx::aiCallsInProgress));
  // An AI call writes its time as the call log does, in the language's clock.
  {
    // Ends with the block. It gives the 12-hour clock that the AM/PM check below relies on,
    // whatever the machine's own locale.
    const ScopedLocale english("en_US");
    const QDateTime started = clock.nowUtc().addSecs(-600);
    // Replaces the answer for requests from here on; the first view has already loaded "r1" and
    // keeps it until the end of the test.
    backend.on("GET", "/api/AiCall/history",
               FakeReply::json(QJsonObject{
                   {"success", true},
                   {"data", QJsonObject{{"calls", QJsonArray{QJsonObject{{"id", "r2"},
                                                                        {"state", "callee_speaking"},
                                                                        {"startedAt", started.toString(Qt::ISODateWithMs)}}}}}}}));
    CallsTabView timed(tab.get());
    timed.resize(420, 560);
    timed.show();
    ASSERT_TRUE(driveUntil(clock, [&] { return !timed.findChildren<QWidget*>("ai-call-r2").isEmpty(); }));
    // The server's time is in UTC and the tile shows local time, so the expected text is built
    // from the converted value.
    const QDateTime local = started.toLocalTime();
    const QString written = ClockText::monthDay(local.date()) + " • " + ClockText::time(local.time());
    // Checks the expected text itself: it comes from the same formatter as the tile, so without
    // this both could agree on a 24-hour time.
    EXPECT_TRUE(written.contains(QRegularExpression("[AP]M"))) << written.toStdString();
    for (QWidget* tile : timed.findChildren<QWidget*>("ai-call-r2"))
      EXPECT_EQ(tile->findChild<QLabel*>("ai-call-tile-subtitle")->text(), written + " • " + t.text(tx::aiCallsInProgress));
  }
  startWith(distinctCalls(3));
  auto* pages = view.findChild<QStackedWidget*>();
  EXPECT_EQ(pages->currentIndex(), 1);
  // The list page has to show its own tile for "r1" after the switch from page 0.
  EXPECT_TRUE(pages->currentWidget()->findChild<QWidget*>("ai-call-r1")->isVisibleTo(&view));
}

// With the port replaced by `NoAiCallHistoryPart` before the view is built, the empty text shows
// again, unlike in the test above, and no history request goes out even after calls arrive.
TEST_F(CallsTabViewTest, WithoutTheAiCallsSideTheTabShowsItsOwnEmptyTextAndAsksForNoAiCalls) {
  AppRoot::current().setPort<AiCallHistoryPart>(std::make_unique<NoAiCallHistoryPart>());
  CallsTabView view(tab.get());
  view.resize(420, 560);
  view.show();
  auto* empty = view.findChild<QLabel*>("calls-empty");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->text(), "No call history yet.");
  EXPECT_TRUE(empty->isVisibleTo(&view));
  startWith(distinctCalls(3));
  EXPECT_EQ(view.model()->rowCount(), 3);
  EXPECT_TRUE(backend.requestsTo("/api/AiCall/history").isEmpty());
}
