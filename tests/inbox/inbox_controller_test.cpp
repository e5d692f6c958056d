// The inbox controller without widgets, over the HTTP gateway and the fake
// backend: optimistic read marks and their exact rollback, older pages,
// filters and overlapping loads, receive settings, live changes, dispose.

#include "inbox_world.h"

#include "core/runtime/async.h"
#include "core/services/notifications/notification_inbox_events.h"
#include "core/services/realtime/signalr_service.h"
#include "features/notifications/presentation/controller/notification_inbox_controller.h"
#include "shell/dashboard/dashboard_app_bar_actions.h"
#include "support/fake_hub.h"

#include <QSignalSpy>

namespace {

// Holds one controller per test. A test first sets the backend's answers, then calls make() and
// usually loadNow(), and compares ids() with the rows it expects.
class InboxControllerTest : public InboxWorld {
protected:
  // The controller goes before the world it sends its requests to, so it is never left alive
  // without one.
  void TearDown() override {
    controller.reset();
    InboxWorld::TearDown();
  }
  // The reference points into the fixture's own pointer and is valid until the next make() or
  // TearDown().
  NotificationInboxController& make(std::optional<QString> space = std::nullopt) {
    controller = std::make_unique<NotificationInboxController>(std::move(space));
    return *controller;
  }
  // A failed ASSERT leaves only this method; the test that called it runs on.
  void loadNow() { ASSERT_TRUE(runTask(controller->load(), Millis(10000))); }
  // An unread row has a star after its id, so one comparison covers order, ids and read marks:
  // "n1*" is unread, "n2" is read.
  QStringList ids() const {
    QStringList out;
    for (const InboxNotification& n : controller->items()) out.append(n.id + (n.isRead ? "" : "*"));
    return out;
  }
  std::unique_ptr<NotificationInboxController> controller;
};

TEST_F(InboxControllerTest, ReadMarksShowAtOnceAndARefusalRestoresListAndCountExactly) {
  // The count of 0 is lower than the two unread rows on purpose: taking one off for a mark would
  // give -1 if the controller did not stop at 0.
  backend.on("GET", "/notification/inbox", inboxPage(QJsonArray{note("n1"), note("n2", true), note("n3")}, 0));
  make();
  loadNow();
  ASSERT_EQ(ids(), QStringList({"n1*", "n2", "n3*"}));

  backend.clearLog();
  ASSERT_TRUE(runTask(controller->markRead(controller->items()[1])));
  EXPECT_TRUE(backend.requests().isEmpty()) << "a read row sends nothing";

  // Refused, slowly: the mark shows while the server thinks.
  backend.on("POST", "/notification/inbox/*", failure(500).after(Millis(1000)));
  // Started without waiting, so that the state between the mark and the server's answer can be
  // looked at. The answer is 1000 ms away, and drive() below goes on until it has come.
  auto mark = startVoid(controller->markRead(controller->items()[0]));
  settle();
  EXPECT_EQ(ids(), QStringList({"n1", "n2", "n3*"}));
  EXPECT_EQ(controller->unreadCount(), 0) << "never below 0";
  ASSERT_TRUE(drive([&] { return mark.done(); }));
  EXPECT_EQ(ids(), QStringList({"n1*", "n2", "n3*"}));
  EXPECT_EQ(controller->unreadCount(), 1);

  const int before = controller->unreadCount();
  // The pattern set above also matches the read-all path, so this request is refused after the
  // same delay. Only n1 and n3 were unread, and n2 has to stay read when the marks are taken back.
  auto all = startVoid(controller->markAllRead());
  settle();
  EXPECT_EQ(ids(), QStringList({"n1", "n2", "n3"}));
  EXPECT_EQ(controller->unreadCount(), 0);
  ASSERT_TRUE(drive([&] { return all.done(); }));
  EXPECT_EQ(ids(), QStringList({"n1*", "n2", "n3*"}));
  EXPECT_EQ(controller->unreadCount(), before);
  EXPECT_EQ(controller->failure(), std::nullopt) << "refused marks leave no failure";
}

TEST_F(InboxControllerTest, OlderPagesFollowTheCursorSkipKnownIdsAndRunOneAtATime) {
  const QString cursor = "2026-01-01T08:00:00.000Z";
  // The `before` parameter chooses the page: none gives the first, the cursor gives the second,
  // and another time gives the last. The second page says there is more but names no cursor, which
  // forces the controller to find one itself.
  backend.on("GET", "/notification/inbox", [&](const RecordedRequest& r) {
    const QString before = r.query.queryItemValue("before", QUrl::FullyDecoded);
    if (before.isEmpty()) return inboxPage(QJsonArray{note("n1", false, 1), note("n2", true, 2)}, 5, true, cursor);
    if (before == cursor)  // overlaps the first page, and gives no cursor
      return inboxPage(QJsonArray{note("n2", true, 2), note("n3", false, 600), note("n3", false, 600), note("n4", true, 700)}, 4, true)
          .after(Millis(500));
    return inboxPage(QJsonArray{note("n5", true, 900)}, 4, false);
  });
  make();
  loadNow();
  auto first = startVoid(controller->loadMore());
  // Called while the first request is still out. It ends without a request of its own, so the two
  // lists counted below are the first load and one older page.
  auto again = startVoid(controller->loadMore());
  EXPECT_TRUE(controller->loadingMore());
  ASSERT_TRUE(drive([&] { return first.done() && again.done(); }));
  EXPECT_EQ(inboxLists().size(), 2) << "the second call waited for nothing";
  // n2 was already shown and n3 comes twice in the same answer, yet each has one row.
  EXPECT_EQ(ids(), QStringList({"n1*", "n2", "n3*", "n4"}));
  // The count is the latest answer's, 4 in place of 5, and is not added up over the pages.
  EXPECT_EQ(controller->unreadCount(), 4);
  EXPECT_EQ(controller->nextBefore(), std::nullopt);

  // Kept before the next load, because n5 takes the last place afterwards.
  const QDateTime expected = controller->items().last().at;
  ASSERT_TRUE(runTask(controller->loadMore()));
  // Read back as a time, since QDateTime compares moments: the row's local time and the time sent
  // are equal whatever their zones.
  const QDateTime lastAt = QDateTime::fromString(inboxLists().last().query.queryItemValue("before", QUrl::FullyDecoded), Qt::ISODateWithMs);
  EXPECT_EQ(lastAt, expected) << "without nextBefore the last row's time is the cursor";
  EXPECT_EQ(ids().last(), "n5");
  EXPECT_FALSE(controller->hasMore());
  ASSERT_TRUE(runTask(controller->loadMore()));
  EXPECT_EQ(inboxLists().size(), 3) << "nothing older to ask for";
}

TEST_F(InboxControllerTest, OnlyTheNewestFiltersAnswerIsShown) {
  // The calls answer takes 2000 ms and the billing one comes at once, so the request sent first is
  // answered last.
  backend.on("GET", "/notification/inbox", [&](const RecordedRequest& r) {
    const QString category = r.query.queryItemValue("category");
    if (category == "calls") return inboxPage(QJsonArray{note("call", false, 1, "calls")}, 1).after(Millis(2000));
    if (category == "billing") return inboxPage(QJsonArray{note("bill", false, 1, "billing")}, 1);
    return inboxPage(QJsonArray{note("any")}, 1);
  });
  make();
  loadNow();
  // Made after the first load, so that it counts only what the two unchanged filters would
  // announce.
  QSignalSpy changes(controller.get(), &ChangeNotifier::changed);
  ASSERT_TRUE(runTask(controller->showCategory(std::nullopt)));
  ASSERT_TRUE(runTask(controller->showUnreadOnly(false)));
  EXPECT_EQ(inboxLists().size(), 1) << "unchanged filters do not reload";
  EXPECT_EQ(changes.count(), 0);

  auto calls = startVoid(controller->showCategory(QString("calls")));
  settle();
  EXPECT_TRUE(controller->loading());
  auto billing = startVoid(controller->showCategory(QString("billing")));
  ASSERT_TRUE(drive([&] { return billing.done(); }));
  EXPECT_EQ(ids(), QStringList({"bill*"}));
  // 2500 ms is past the 2000 ms of the calls answer, so it has surely arrived before the list is
  // checked again.
  clock.advance(Millis(2500));
  ASSERT_TRUE(drive([&] { return calls.done(); }));
  settle();
  EXPECT_EQ(ids(), QStringList({"bill*"})) << "the superseded answer is dropped";
  EXPECT_FALSE(controller->loading());

  // The two filters add up: the category chosen before is sent along until showAll() clears both.
  ASSERT_TRUE(runTask(controller->showUnreadOnly(true)));
  const RecordedRequest both = inboxLists().last();
  EXPECT_EQ(both.query.queryItemValue("category"), "billing");
  EXPECT_EQ(both.query.queryItemValue("unreadOnly"), "true");
  ASSERT_TRUE(runTask(controller->showAll()));
  EXPECT_FALSE(inboxLists().last().query.hasQueryItem("category"));
  EXPECT_FALSE(inboxLists().last().query.hasQueryItem("unreadOnly"));
}

TEST_F(InboxControllerTest, LoadFailuresEmptyTheListUnlessQuiet) {
  backend.on("GET", "/notification/inbox", inboxPage(QJsonArray{note("n1")}, 1));
  make();
  loadNow();
  backend.on("GET", "/notification/inbox", failure(500, "down"));
  // The argument makes the load quiet. The failure is still kept, so a caller can report it over
  // the old rows.
  ASSERT_TRUE(runTask(controller->load(true)));
  EXPECT_EQ(ids(), QStringList({"n1*"})) << "a quiet reload keeps the list";
  ASSERT_TRUE(controller->failure());
  EXPECT_EQ(controller->failure()->status(), 500);
  EXPECT_EQ(controller->failure()->message(), "down");
  // The same failure without quiet empties the list, and loaded() is still true: it tells that a
  // load has ended, not that it succeeded.
  ASSERT_TRUE(runTask(controller->load()));
  EXPECT_TRUE(controller->items().isEmpty());
  EXPECT_TRUE(controller->loaded());
}

TEST_F(InboxControllerTest, ReceiveChangesStartFromTheDefaultsAndGoBackWhenRefused) {
  backend.on("PUT", "/notification/inbox/settings", [](const RecordedRequest& r) { return ok(r.json()); });
  make();
  // No settings were loaded before this, so the change is made on the default categories with
  // nothing muted.
  ASSERT_TRUE(runTask(controller->setReceives("calls", false)));
  EXPECT_EQ(backend.requestsTo("/notification/inbox/settings").last().json().value("muted").toArray(), QJsonArray{"calls"});
  ASSERT_TRUE(controller->settings());
  EXPECT_EQ(controller->settings()->categories, InboxCategories::defaults());
  EXPECT_FALSE(controller->settings()->receives("calls"));

  backend.on("PUT", "/notification/inbox/settings", failure(500).after(Millis(300)));
  auto refused = startVoid(controller->setReceives("tasks", false));
  settle();
  EXPECT_TRUE(controller->savingSettings());
  EXPECT_FALSE(controller->settings()->receives("tasks")) << "shown at once";
  ASSERT_TRUE(drive([&] { return refused.done(); }));
  // Only the refused change is undone; "calls", accepted earlier, stays muted.
  EXPECT_EQ(controller->settings()->muted, QSet<QString>{"calls"});
  EXPECT_TRUE(controller->settingsFailure());
  EXPECT_FALSE(controller->savingSettings());

  // A later load that succeeds replaces both sets and clears the failure the refused change left.
  backend.on("GET", "/notification/inbox/settings", ok(QJsonObject{{"muted", QJsonArray{"billing"}}, {"categories", QJsonArray{"billing"}}}));
  ASSERT_TRUE(runTask(controller->loadSettings()));
  EXPECT_EQ(controller->settings()->categories, QStringList{"billing"});
  EXPECT_FALSE(controller->settingsFailure());
}

TEST_F(InboxControllerTest, AHubChangeReloadsQuietlyAndTheBellRereadsWhileOwnMarksDoNotReload) {
  FakeHub deviceHub(backend, QStringLiteral("/SignalRConnectionHub"));
  backend.on("GET", "/notification/inbox", inboxPage(QJsonArray{note("n1"), note("n2")}, 2));
  backend.on("GET", "/notification/inbox/unread-count", ok(QJsonObject{{"unreadCount", 2}}));
  backend.on("POST", "/notification/inbox/*", ok(QJsonObject{{"changed", true}}));
  SignalRService hubClient;
  SignalRService::Callbacks cb;
  cb.onAlive = [](const QString&, bool) {};
  cb.onSocket = [](const QString&, const QString&, bool) {};
  ASSERT_TRUE(runTask(hubClient.connect(cb), Millis(10000)));
  NotificationBellAction bell;
  make();
  loadNow();
  // The bell's own first read has to be in before the counts below can be told apart.
  ASSERT_TRUE(drive([&] { return backend.requestsTo("/notification/inbox/unread-count").size() == 1; }));

  bool showedLoading = false;
  // Looked at on every change, because a short loading state would be over again by the time
  // drive() returns.
  QObject::connect(controller.get(), &ChangeNotifier::changed, controller.get(), [&] { showedLoading |= controller->loading(); });
  deviceHub.sendEvent("inboxChanged", {});
  ASSERT_TRUE(drive([&] { return inboxLists().size() == 2 && backend.requestsTo("/notification/inbox/unread-count").size() == 2; }));
  EXPECT_FALSE(showedLoading) << "a quiet reload";

  // The mark is announced to the whole program: the bell reads its count a third time, while the
  // controller that made it keeps its list.
  ASSERT_TRUE(runTask(controller->markRead(controller->items()[0])));
  ASSERT_TRUE(drive([&] { return backend.requestsTo("/notification/inbox/unread-count").size() == 3; }));
  // Gives an unwanted reload the time to be sent before the lists are counted.
  settle();
  EXPECT_EQ(inboxLists().size(), 2) << "its own announcement does not reload it";
  // The controller has taken note of the revision its own announcement made, so it does not take
  // it for news.
  EXPECT_EQ(controller->seenRevision(), NotificationInboxEvents::instance().revision());
}

TEST_F(InboxControllerTest, AfterDisposeLateAnswersChangeNothing) {
  // The delay keeps the load under way while the controller is disposed.
  backend.on("GET", "/notification/inbox", inboxPage(QJsonArray{note("n1")}, 1).after(Millis(500)));
  make();
  QSignalSpy changes(controller.get(), &ChangeNotifier::changed);
  auto load = startVoid(controller->load(true));
  controller->dispose();
  clock.advance(Millis(600));
  ASSERT_TRUE(drive([&] { return load.done(); }));
  EXPECT_EQ(changes.count(), 0);
  EXPECT_TRUE(controller->items().isEmpty());
  // A live controller would reload on this; the one list counted below is the load started before
  // dispose().
  NotificationInboxEvents::instance().announce();
  settle();
  EXPECT_EQ(inboxLists().size(), 1) << "no reload after dispose";
}

}  // namespace
