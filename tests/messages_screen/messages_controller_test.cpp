// The Messages screen's state without widgets: start-up order, pages and
// cache, route arguments, lifecycle, hub listeners, tear-down and account
// switches.

#include "messages_screen_world.h"

#include "core/services/realtime/unread_service.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/signalr/dms_signalr_service.h"
#include "core/shared/services/storage/preferences.h"
#include "features/messages/data/chat_notification_prefs.h"
#include "core/shared/services/chat_view_service.h"
#include "platform/app_lifecycle.h"
#include "features/messages/presentation/controller/dm_live_events.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStringList>

namespace {

// Compared letter by letter with what the screen reports, so a change to the wording has to be
// made here too.
const QString refreshFailed = QStringLiteral("Unable to refresh conversations. Check your network and try again.");

class MessagesStartUp : public MessagesScreenWorld {};

}  // namespace

TEST_F(MessagesStartUp, WithoutAUserIdItGoesToSignInAndLoadsNothing) {
  // The sign-in data must be gone before the controller is made and started, since the missing
  // user id is what sends it to the sign-in page. Neither the list, the profile nor the hub may be
  // contacted then.
  ASSERT_TRUE(runTask(AuthStorage::clear()).has_value());
  make();
  ASSERT_TRUE(startAndSettle());
  EXPECT_EQ(routes, QStringList{"/login"});
  EXPECT_TRUE(backend.requestsTo("/DirectMessage/conversations").isEmpty());
  EXPECT_TRUE(backend.requestsTo("/user/get").isEmpty());
  EXPECT_TRUE(chatHub.negotiations().isEmpty());
}

TEST_F(MessagesStartUp, TheCachedInboxShowsWhileTheProfileRequestIsHeld) {
  // Requests that get no answer hold the start-up at the point under test. Whatever appears while
  // they are out can only have come from the cache.
  backend.on("GET", "/user/get", FakeReply::never());
  backend.on("GET", "/DirectMessage/conversations", FakeReply::never());
  cache({cachedEntry("a", "Ana", 5, 2), cachedEntry("b", "Ben", 1)});
  make();
  controller->start();
  // The clock goes forward one millisecond at a time here, because larger steps could reach the
  // profile's time limit before the cached rows are seen, and the initial load would already be
  // over. The later wait wants that limit to pass and takes steps of 500.
  ASSERT_TRUE(driveUntil(clock, [&] { return controller->conversations().size() == 2; }, kDriveLimitMs, Millis(1)));
  EXPECT_EQ(ids(controller->conversations()), (QStringList{"b", "a"}));
  EXPECT_TRUE(controller->isInitialLoad()) << "the profile is still out";
  ASSERT_TRUE(backend.waitForRequest("/DirectMessage/conversations"));
  EXPECT_EQ(controller->unreadFor("a"), 0) << "the cache's count is not the live count";

  // The profile's time limit ends the initial load; the names stay empty.
  ASSERT_TRUE(driveUntil(clock, [&] { return !controller->isInitialLoad(); }, kDriveLimitMs, Millis(500)));
  EXPECT_TRUE(controller->firstName().isEmpty());
}

TEST_F(MessagesStartUp, PagesOfTwentyUpToATotalOfFortyFiveWithTheTotalUnreadCount) {
  serveConversations(45, 45);
  // Muted before the controller starts, so that the first unread total already leaves this chat
  // out.
  ChatNotificationPrefs::instance().mute("p03", ChatMuteDuration::always);
  make();
  ASSERT_TRUE(startAndSettle());
  EXPECT_EQ(controller->conversations().size(), 20);
  EXPECT_EQ(controller->firstName(), "Mia");

  // Near the end twice while the page is out: one request.
  controller->onListScrolled(900, 1000);
  controller->onListScrolled(990, 1000);
  controller->onListScrolled(1000, 1000);
  ASSERT_TRUE(driveUntil(clock, [&] { return controller->conversations().size() == 40; }));
  controller->onListScrolled(500, 1000);  // 500 px from the end: nothing
  // 149 px are left, which is near enough, while the 500 px of the call before were not.
  controller->onListScrolled(851, 1000);
  ASSERT_TRUE(driveUntil(clock, [&] { return controller->conversations().size() == 45; }));
  EXPECT_FALSE(controller->hasMoreConversations());
  controller->onListScrolled(1000, 1000);
  // Gives a request that should not exist the time to reach the server. Without the wait, the list
  // of ranges below could be read too early and pass wrongly.
  QTest::qWait(50);

  QStringList ranges;
  for (const RecordedRequest& r : backend.requestsTo("/DirectMessage/conversations"))
    ranges << r.query.queryItemValue("userId") + ":" + r.query.queryItemValue("from") + "-" +
                  r.query.queryItemValue("to");
  // The last request still asks for a full page, 40 to 59, although the total is 45. The scroll
  // after it adds no fourth range.
  EXPECT_EQ(ranges, (QStringList{"me:0-19", "me:20-39", "me:40-59"}));

  // Chat i counts i % 4 unread. Eleven full rounds of 0 + 1 + 2 + 3 make 66 and chat 44 adds
  // nothing; without the 3 of the muted p03 the total is 63.
  int expected = 0;
  for (int i = 0; i < 45; ++i)
    if (i != 3) expected += i % 4;
  EXPECT_EQ(UnreadService::instance().dmCount().value(), expected) << "a total without the muted chat";
}

TEST_F(MessagesStartUp, AFailedFirstLoadSaysSoOverAnEmptyOrAKeptCache) {
  backend.on("GET", "/DirectMessage/conversations", failing());
  make();
  ASSERT_TRUE(startAndSettle());
  EXPECT_EQ(shown, QStringList{refreshFailed});
  EXPECT_TRUE(controller->conversations().isEmpty());
  EXPECT_FALSE(controller->isLoadingConversations());

  close();
  // Messages from the first visit are removed, so the second one must report the failure itself.
  // It does so although the cached row is there to look at, and that row is kept.
  shown.clear();
  cache({cachedEntry("a", "Ana", 5)});
  make();
  ASSERT_TRUE(startAndSettle());
  EXPECT_EQ(shown, QStringList{refreshFailed});
  EXPECT_EQ(ids(controller->conversations()), QStringList{"a"});
}

TEST_F(MessagesStartUp, TheCacheShowsFortyRowsAndDropsEmptyRowsOfPeopleWithoutMessages) {
  backend.on("GET", "/DirectMessage/conversations", failing());
  QVariantList rows;
  // With the ghost there are 45 stored rows, more than the 40 that are read. The expected 39 means
  // that the ghost takes one of those 40 places before it is dropped, and that no further row is
  // fetched to fill the gap.
  for (int i = 0; i < 44; ++i) rows << cachedEntry(peer(i), "Person", i);
  rows << QVariantMap{{"userId", "ghost"}, {"displayName", "Ghost"}};
  cache(rows);
  make();
  ASSERT_TRUE(startAndSettle());
  EXPECT_EQ(controller->conversations().size(), 39) << "40 rows read, the empty one dropped";
  EXPECT_FALSE(ids(controller->conversations()).contains("ghost"));
  // Read from storage and not from the controller, because hiding the row on the screen would not
  // prove that it was deleted.
  const auto stored = runTask(ChatLocalDb::getConversations("me"));
  ASSERT_TRUE(stored);
  QStringList storedIds;
  for (const QVariant& v : *stored) storedIds << v.toMap().value("userId").toString();
  EXPECT_FALSE(storedIds.contains("ghost")) << "and deleted from the cache";
}

TEST_F(MessagesStartUp, NamesPreferKnownOnesOverRawIdsAndReadOnlyThisUsersStoredNames) {
  Preferences& prefs = Preferences::instance();
  // Three situations: p00 has a proper stored name, p01 has a stored value that looks like a raw
  // id and must be refused, and p02 has names only under other users. The key with meX guards the
  // separator: a comparison that stops at "dm_name_me", or that takes the underscore for any
  // character, would pick it up.
  prefs.setString("dm_name_me_p00", "Ana Stored");
  prefs.setString("dm_name_me_p01", "64b7f0c2a1e4d5f6a7b8c9d0");
  prefs.setString("dm_name_me2_p02", "Other User's Name");
  prefs.setString("dm_name_meX_p02", "Also Not Mine");
  // The server too sends names that look like raw ids. They must neither be shown nor replace a
  // good stored name, so p01 and p02 fall back to their plain user ids.
  backend.on("GET", "/DirectMessage/conversations", [](const RecordedRequest&) {
    QJsonArray items{item(0), item(1), item(2)};
    for (int i = 0; i < 3; ++i) {
      QJsonObject o = items[i].toObject();
      o.insert("displayName", "64b7f0c2a1e4d5f6a7b8c9d" + QString::number(i));
      items[i] = o;
    }
    return ok(QJsonObject{{"conversations", items}});
  });
  make();
  ASSERT_TRUE(startAndSettle());
  QStringList names;
  for (const QVariant& v : controller->conversations()) names << v.toMap().value("displayName").toString();
  EXPECT_EQ(names, (QStringList{"Ana Stored", "p01", "p02"}));
  EXPECT_EQ(prefs.getString("dm_name_me_p00"), "Ana Stored");
}

TEST_F(MessagesStartUp, RouteArgumentsOpenTheGroupOrThePersonAfterTheirWaits) {
  backend.on("GET", "/GroupChat/g1", ok(QJsonObject{{"id", "g1"}, {"name", "Team"}}));
  // The same path serves the user's own profile and that of a stranger, told apart by the query.
  // The stranger's first name is empty on purpose, which leaves the e-mail as the name to show.
  backend.on("GET", "/user/get", [](const RecordedRequest& r) {
    if (r.query.queryItemValue("userId") == "me") return ok(QJsonObject{{"firstName", "Mia"}});
    return ok(QJsonObject{{"Email", "zed@example.com"}, {"firstName", ""}});
  });
  serveConversations(3, 3);
  // A group id decides as soon as it is present: even an empty one keeps the person from being
  // opened. The waits are counted on the test clock from the end of the initial load.
  struct Case {
    const char* name;
    QVariantMap args;
    QString opened;  // "group:<id>" or "chat:<id>/<name>", empty for nothing
    int waitMs;
  } cases[] = {
      {"both given: the group", {{"openGroupId", "g1"}, {"openUserId", "p01"}}, "group:g1", 300},
      {"an empty group id opens nothing", {{"openGroupId", ""}, {"openUserId", "p01"}}, "", 0},
      {"a person of the inbox", {{"openUserId", "p01"}}, "chat:p01/Person 1", 500},
      {"a stranger named by the e-mail", {{"openUserId", "zz"}}, "chat:zz/zed@example.com", 500},
      {"an empty person id", {{"openUserId", ""}}, "", 0},
  };
  for (const Case& c : cases) {
    make(c.args);
    QString opened;
    std::optional<QDateTime> readyAt, openedAt;
    // Connected before the start, so that the first change after the initial load is caught. Later
    // changes do not move the moment, because it is set only once.
    QObject::connect(controller.get(), &MessagesHomeController::changed, [&] {
      if (!readyAt && !controller->isInitialLoad()) readyAt = clock.nowUtc();
    });
    QObject::connect(controller.get(), &MessagesHomeController::groupOpened, [&](const QString& id, const QJsonObject&) {
      opened = "group:" + id;
      openedAt = clock.nowUtc();
    });
    QObject::connect(controller.get(), &MessagesHomeController::chatOpened, [&](const QVariantMap& e) {
      opened = "chat:" + e.value("userId").toString() + "/" + e.value("displayName").toString();
      openedAt = clock.nowUtc();
    });
    ASSERT_TRUE(startAndSettle()) << c.name;
    if (!c.opened.isEmpty()) {
      ASSERT_TRUE(driveUntil(clock, [&] { return openedAt.has_value(); })) << c.name;
    }
    // The clock goes on well past the longest wait, so an opening that should not happen, or a
    // second one that replaces the first, would still be seen.
    clock.advance(Millis(1000));
    QTest::qWait(30);
    EXPECT_EQ(opened, c.opened) << c.name;
    if (openedAt && readyAt) {
      // The wait must be at least the stated time and less than 100 ms longer. The upper bound is
      // what tells 300 from 500, as a lower bound alone would let a group open too late.
      const qint64 waited = readyAt->msecsTo(*openedAt);
      EXPECT_GE(waited, c.waitMs) << c.name;
      EXPECT_LT(waited, c.waitMs + 100) << c.name;
    }
  }
}

TEST_F(MessagesStartUp, ReturningFromTheBackgroundSyncsButRegainingFocusDoesNot) {
  make();
  ASSERT_TRUE(startAndSettle());
  // Created after the start-up, so the syncs of the start itself are not counted.
  QSignalSpy syncs(controller.get(), &MessagesHomeController::threadSyncRequested);
  AppLifecycle& lifecycle = AppLifecycle::instance();
  // Only a return from hidden or paused raises the count, and it does so on resuming, not on
  // leaving. Going from inactive to resumed, as when a window loses and regains focus, leaves it
  // unchanged.
  struct Step {
    AppLifecycleState to;
    int syncsAfter;
  } steps[] = {{AppLifecycleState::inactive, 0}, {AppLifecycleState::resumed, 0}, {AppLifecycleState::hidden, 0},
               {AppLifecycleState::resumed, 1},  {AppLifecycleState::paused, 1},  {AppLifecycleState::resumed, 2}};
  for (const Step& s : steps) {
    lifecycle.report(s.to);
    EXPECT_EQ(syncs.size(), s.syncsAfter) << int(s.to);
  }
}

TEST_F(MessagesStartUp, AHubAlreadyUpFlushesSyncsAndAsksPresenceAtOnce) {
  serveConversations(2, 2);
  chatHub.onInvoke("GetPresence", [](const QJsonArray&) {
    return HubAnswer::ok(QJsonArray{QJsonObject{{"userId", "p01"}, {"isOnline", true}}});
  });
  // The hub is connected before the screen exists, so the screen sees no change of state to react
  // to. It has to notice by itself that the connection is up; one handshake at the end shows that
  // it did not open another.
  ASSERT_TRUE(runTask(DMSSignalRService::instance().connect(), Millis(10000)));
  ASSERT_TRUE(DMSSignalRService::instance().connected());
  make();
  QSignalSpy syncs(controller.get(), &MessagesHomeController::threadSyncRequested);
  ASSERT_TRUE(startAndSettle());
  EXPECT_GE(syncs.size(), 1);
  ASSERT_TRUE(driveUntil(clock, [&] { return controller->onlineIds().contains("p01"); }));
  EXPECT_EQ(chatHub.handshakes(), 1) << "the screen used the live connection";
}

TEST_F(MessagesStartUp, AHubErrorIsShownAsItsPlainTextAndABlankOneNotAtAll) {
  make();
  ASSERT_TRUE(startAndSettle());
  // The events need an open connection, so the test waits for it before sending them.
  ASSERT_TRUE(driveUntil(clock, [&] { return DMSSignalRService::instance().connected(); }));
  // The blank error goes first. If it were shown, it would already be in the list when the second
  // one arrives, and the comparison would fail. The second text loses its outer spaces but keeps
  // its tags as plain characters.
  chatHub.sendEvent("DirectError", {QJsonObject{{"error", "   "}}});
  chatHub.sendEvent("DirectError", {QJsonObject{{"error", "  <b>Not allowed</b> "}}});
  ASSERT_TRUE(driveUntil(clock, [&] { return !shown.isEmpty(); }));
  EXPECT_EQ(shown, QStringList{"<b>Not allowed</b>"});
}

TEST_F(MessagesStartUp, OpenAndCloseCyclesLeaveTheHubsListenersAsTheyWere) {
  DMSSignalRService& dms = DMSSignalRService::instance();
  // The first visit also wakes the account's outbox, which listens for itself.
  int errors = -1, states = -1;
  for (int cycle = 0; cycle < 4; ++cycle) {
    make();
    ASSERT_TRUE(startAndSettle());
    ASSERT_TRUE(driveUntil(clock, [&] { return dms.connected(); }));
    // The comparison starts with the second visit, because the baseline is taken only when the
    // first one has ended. An open screen then adds exactly one error listener.
    if (cycle > 0) {
      EXPECT_EQ(dms.listenerCount(DMSSignalRService::Kind::directError), errors + 1);
    }
    controller->openChat(cachedEntry("a", "Ana", 1));
    EXPECT_TRUE(ChatViewService::instance().isViewingThread("a"));
    close();
    EXPECT_FALSE(ChatViewService::instance().isViewingThread("a")) << "no conversation is on screen";
    // The hub closes after the screen, so the test waits for it before it counts. Only then is the
    // first visit's baseline comparable with the counts of the later ones.
    ASSERT_TRUE(driveUntil(clock, [&] { return !dms.connected(); })) << "the screen closes the hub";
    if (cycle == 0) {
      errors = dms.listenerCount(DMSSignalRService::Kind::directError);
      states = dms.stateListenerCount();
    }
    EXPECT_EQ(dms.listenerCount(DMSSignalRService::Kind::directError), errors);
    EXPECT_EQ(dms.stateListenerCount(), states);
  }
}

TEST_F(MessagesStartUp, AnAccountSwitchLeavesNothingOfTheFirstAccount) {
  serveConversations(3, 3);
  make();
  ASSERT_TRUE(startAndSettle());
  // A pin gives the first account something beyond the list that could be left behind.
  controller->togglePin("p01");
  ASSERT_EQ(controller->conversations().size(), 3);

  // The account changes while the first controller still exists. It must empty itself at once and
  // count as unmounted, without waiting for close() or for a new controller.
  signIn("u2", "access-2", "refresh-2");
  EXPECT_TRUE(controller->conversations().isEmpty());
  EXPECT_TRUE(controller->pinnedIds().isEmpty());
  EXPECT_TRUE(controller->filteredConversations().isEmpty());
  EXPECT_FALSE(controller->isMounted());

  // The second account is given an empty list, so a row or an unread count found afterwards can
  // only come from the first account.
  backend.on("GET", "/DirectMessage/conversations", ok(QJsonObject{{"conversations", QJsonArray{}}}));
  make();
  ASSERT_TRUE(startAndSettle());
  EXPECT_EQ(controller->userId(), "u2");
  EXPECT_TRUE(controller->conversations().isEmpty());
  EXPECT_TRUE(controller->pinnedIds().isEmpty());
  EXPECT_EQ(UnreadService::instance().dmCount().value(), 0);
}

TEST_F(MessagesStartUp, BlockedUsersAreReadLenientlyAndTheSameAnswerAgainChangesNothing) {
  backend.on("GET", "/Report/blocked",
             ok(QJsonArray{"b1", QJsonObject{{"UserId", "b2"}, {"Name", " Bea "}}, QJsonObject{{"userId", ""}}, 7}));
  make();
  ASSERT_TRUE(startAndSettle());
  // Four elements give three ids: a bare text, an object with a capitalised key and a number
  // turned into text. The object with an empty id is dropped, since it names nobody.
  ASSERT_TRUE(driveUntil(clock, [&] { return controller->blockedIds().size() == 3; }));
  EXPECT_EQ(controller->blockedIds(), (QSet<QString>{"b1", "b2", "7"}));
  EXPECT_EQ(controller->names().remembered("b2"), "Bea");

  // The spy is set up after the first answer has been applied, so it sees only what the second,
  // identical answer causes.
  QSignalSpy changes(controller.get(), &MessagesHomeController::changed);
  ASSERT_TRUE(runTask(controller->loadBlockedUsers()));
  EXPECT_EQ(changes.size(), 0) << "the same blocked users rebuild nothing";
}

TEST_F(MessagesStartUp, PersonasJoinTheConnectionsOnceWhateverTheLetterCase) {
  backend.on("GET", "/connections/list",
             ok(QJsonObject{{"data", QJsonArray{QJsonObject{
                                         {"connectionId", "c1"},
                                         {"status", "accepted"},
                                         {"user", QJsonObject{{"userId", "Abc"}, {"firstName", "Ada"}, {"lastName", "Byron"}}}}}}}));
  // Of six personas one is added. "abc" is already a connection as "Abc", "ME" is the user, one is
  // inactive, one has no id, and the last repeats "Kitchen" in another case, where the first entry
  // wins. The one that stays uses capitalised keys and an active flag given as text, and its kind
  // "DEVICE" becomes the status "Device".
  backend.on("GET", "/Persona",
             ok(QJsonArray{QJsonObject{{"id", "abc"}, {"name", "Copy"}, {"isActive", true}},
                           QJsonObject{{"id", "ME"}, {"name", "Myself"}, {"isActive", true}},
                           QJsonObject{{"id", "sleepy"}, {"name", "Off"}, {"isActive", false}},
                           QJsonObject{{"id", ""}, {"name", "No id"}, {"isActive", true}},
                           QJsonObject{{"Id", "Kitchen"}, {"Name", " Kitchen Helper "}, {"Kind", "DEVICE"}, {"IsActive", "true"}},
                           QJsonObject{{"id", "kitchen"}, {"name", "Again"}, {"isActive", true}}}));
  make();
  ASSERT_TRUE(startAndSettle());
  QStringList people;
  for (const QVariant& v : controller->connections())
    people << v.toMap().value("userId").toString() + "/" + v.toMap().value("firstName").toString() + "/" +
                  v.toMap().value("status").toString();
  EXPECT_EQ(people, (QStringList{"Abc/Ada/accepted", "Kitchen/Kitchen Helper/Device"}));
  EXPECT_EQ(controller->names().remembered("Abc"), "Ada Byron");
}

TEST_F(MessagesStartUp, PresenceIsAskedForTheFirstHundredDistinctPeersOnly) {
  // 250 ids naming 170 peers, with gaps and the user's own among them.
  QStringList ids, distinct;
  // The order of the tests inside the expression matters: empty ids come first, then the user's
  // own at 11, then the peers, which repeat from 170 on. The expected list is built by the plain
  // rule, so the batch is compared with something independent of it.
  for (int i = 0; i < 250; ++i) {
    const QString id = i % 7 == 3 ? QString() : i == 11 ? QStringLiteral("me") : QStringLiteral("q%1").arg(i % 170);
    ids << id;
    if (!id.isEmpty() && id != "me" && !distinct.contains(id)) distinct << id;
  }
  ASSERT_GT(distinct.size(), 100);
  EXPECT_EQ(DmLiveEvents::presenceBatch(ids, "me"), distinct.mid(0, 100)) << "in list order, each once";
  EXPECT_EQ(DmLiveEvents::presenceBatch({"b", "", "a", "b", "me", "a"}, "me"), (QStringList{"b", "a"}));
  EXPECT_TRUE(DmLiveEvents::presenceBatch({"", "me"}, "me").isEmpty());

  // Through the screen: an inbox scrolled to 250 conversations, then the hub
  // comes back and presence is asked again.
  serveConversations(250, 250);
  QList<QStringList> asked;
  chatHub.onInvoke("GetPresence", [&asked](const QJsonArray& args) {
    QStringList list;
    QJsonArray rows;
    for (const QJsonValue& id : args.at(0).toArray()) {
      list << id.toString();
      rows.append(QJsonObject{{"userId", id}, {"isOnline", true}});
    }
    asked.append(list);
    return HubAnswer::ok(rows);
  });
  make();
  ASSERT_TRUE(startAndSettle());
  // Twenty rows are loaded at the start, so twelve more pages reach 250. The limit of 20 rounds
  // only keeps a controller that stops growing from looping on.
  for (int n = 0; n < 20 && controller->hasMoreConversations(); ++n) {
    // The size before the scroll is kept, so each round waits for its own page; scrolling again
    // while one is out would ask for nothing.
    const qsizetype before = controller->conversations().size();
    controller->onListScrolled(1000, 1000);
    ASSERT_TRUE(driveUntil(clock, [&] { return controller->conversations().size() > before; }));
  }
  ASSERT_EQ(controller->conversations().size(), 250);
  ASSERT_TRUE(driveUntil(clock, [&] { return !asked.isEmpty(); }));
  // The questions asked so far are from the start-up, when the list was shorter. They are cleared
  // so that the first one recorded after the drop belongs to the new connection.
  asked.clear();
  chatHub.dropAll();
  // A longer limit than elsewhere, as the hub first has to notice the drop and connect again.
  ASSERT_TRUE(driveUntil(clock, [&] { return !asked.isEmpty(); }, 20000));
  QStringList first;
  for (int i = 0; i < 100; ++i) first << peer(i);
  EXPECT_EQ(asked.first(), first);
  EXPECT_TRUE(driveUntil(clock, [&] { return controller->onlineIds().contains(peer(99)); }));
  // The hub answers "online" for each id it is asked about, so peer 100 being absent shows that it
  // was not asked about, not that it is offline.
  EXPECT_FALSE(controller->onlineIds().contains(peer(100)));
}
