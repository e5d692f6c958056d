// The connections page's state against the fake backend: the cached lists
// before the network's, the load's time limit on the fake clock, the newest
// of two loads winning, single-flight actions with their messages, the
// visibility switch put back after a refused save, other-account
// suggestions, the request badge, the AI tab's recipients and the camera
// sharing that keeps a person's other devices.

#include "support/run_task.h"
#include "core/i18n/app_localization_scope.h"
#include "core/i18n/locale_controller.h"
#include "core/widgets/pages/elided_label.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/msg.h"
#include "support/test_world.h"

#include "core/services/cameras/ai_config_storage.h"
#include "core/services/realtime/unread_service.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/auth/account_store.h"
#include "features/connections/presentation/controller/connections_controller.h"
#include "features/connections/presentation/screens/connections_screen.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

namespace {

// The first name is the user id in capitals, so ada becomes ADA. That lets a test tell a shown
// name from a leaked id. A status left out is sent as an empty string.
QJsonObject person(const QString& connectionId, const QString& userId, const QString& email,
                   const QString& status = QString()) {
  return {{"connectionId", connectionId},
          {"status", status},
          {"user", QJsonObject{{"userId", userId}, {"email", email}, {"firstName", userId.toUpper()}}}};
}

FakeReply okData(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }
// The message nope travels with the 500 so that a test can check whether the server's own words
// reach the user.
FakeReply refused() { return FakeReply::json(QJsonObject{{"success", false}, {"message", "nope"}}, 500); }

// Signs in as u1 and serves one connected person, one outgoing request and two incoming ones, with
// the visibility switch off. The controller is a member, so it is constructed before SetUp signs
// in; nothing is loaded until a test asks for it.
class ConnectionsTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn("u1");
    lists({person("c1", "ada", "ada@x.io", "Connected")}, {person("c2", "bob", "bob@x.io")},
          {person("c3", "cy", "cy@x.io"), person("c4", "di", "di@x.io")});
    backend.on("GET", "/Setting/get", okData(QJsonObject{{"AllowSearch", false}}));
  }
  void lists(const QJsonArray& connected, const QJsonArray& outgoing, const QJsonArray& incoming) {
    // The lists are captured by value because the handler answers long after this call has
    // returned. Calling lists again registers a new handler for the route, which is how a test
    // changes what the server holds.
    backend.on("GET", "/connections/list", [=](const RecordedRequest& r) {
      const QString type = r.query.queryItemValue("type");
      return okData(type == "connected" ? connected : type == "outgoing" ? outgoing : incoming);
    });
  }
  // The text is the first argument of each message signal; the list keeps the order in which they
  // were emitted.
  QStringList messagesOf(const QSignalSpy& spy) const {
    QStringList out;
    for (const QList<QVariant>& args : spy) out << args.at(0).toString();
    return out;
  }
  bool drive(const std::function<bool()>& done) { return driveUntil(clock, done); }
  ConnectionsController page;
};

TEST_F(ConnectionsTest, CachedListsShowBeforeTheNetworksAndTheLoadRewritesTheEntry) {
  // A cache of another writer: only "connected", with one entry of the wrong kind.
  const QJsonObject cached{{"connected", QJsonArray{person("old", "zed", "zed@x.io"), 7, QJsonObject{{"user", 3}}}},
                           {"allowSearch", "Yes"}};
  // The key carries the user id, so this entry belongs to the signed-in u1.
  ASSERT_TRUE(runTask(AppDataCache::instance().writeJson("connections:u1", cached)));
  // With the network silent, whatever the page shows in this half can have come from the cache
  // alone.
  backend.on("GET", "/connections/list", FakeReply::never());
  auto loading = startVoid(page.load());
  ASSERT_TRUE(drive([&] { return page.hasCachedConnections(); }));
  // Of three cached entries one remains: the number 7 is no object, and in the last entry user is
  // 3 where an object is needed. Bad entries are skipped without losing the good one.
  ASSERT_EQ(page.connected().size(), 1);
  EXPECT_EQ(page.connected()[0].connectionId, "old");
  // The cached entry has no outgoing list at all, which reads as an empty one.
  EXPECT_TRUE(page.outgoing().isEmpty());
  EXPECT_TRUE(page.allowSearch());
  // Cached lists are on show, but the load is still waiting for the server.
  EXPECT_TRUE(page.loading());

  lists({person("c1", "ada", "ada@x.io")}, {}, {person("c3", "cy", "cy@x.io")});
  // A second controller is used because the first one's load is still held by the reply that never
  // comes.
  ConnectionsController fresh;
  taskResult(fresh.load());
  ASSERT_EQ(fresh.connected().size(), 1);
  EXPECT_EQ(fresh.connected()[0].connectionId, "c1");
  EXPECT_FALSE(fresh.allowSearch()) << "the server's switch replaces the cached one";
  EXPECT_FALSE(fresh.error());
  const auto entry = taskResult(AppDataCache::instance().readJson("connections:u1"));
  ASSERT_TRUE(entry);
  // The entry had no incoming list before, so finding one shows that the load wrote the whole
  // entry anew.
  EXPECT_EQ(entry->value("incoming").toArray().size(), 1);
  EXPECT_EQ(entry->value("allowSearch"), QJsonValue(false));
  EXPECT_EQ(entry->value("connected").toArray()[0].toObject().value("user").toObject().value("email"), "ada@x.io");
}

TEST_F(ConnectionsTest, CachedSwitchWordsAndKinds) {
  // Words are matched without regard to a capital letter, as in Yes, and real booleans pass
  // through. An unknown word or a number such as 3 gives no value, which differs from false: the
  // caller can tell that nothing usable was cached.
  const std::vector<std::pair<QJsonValue, std::optional<bool>>> cases{
      {"Yes", true}, {"off", false}, {"1", true}, {"maybe", std::nullopt}, {true, true}, {3, std::nullopt}};
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(QJsonDocument(QJsonArray{value}).toJson().toStdString());
    EXPECT_EQ(ConnectionsController::boolFromCache(value), expected);
  }
  // A value of the wrong type gives an empty list, not a failure.
  EXPECT_TRUE(ConnectionsController::listFromCache(QJsonValue("not a list")).isEmpty());
}

TEST_F(ConnectionsTest, ABackendThatNeverAnswersEndsTheLoadAtTheLimit) {
  backend.on("GET", "/connections/list", FakeReply::never());
  auto loading = startVoid(page.load());
  // 110 steps of 100 ms make 11 seconds on the fake clock, at which point the load must still be
  // waiting. Events are processed after each step so that expired timers and resumed tasks get to
  // run.
  for (int i = 0; i < 110; ++i) {
    clock.advance(Millis(100));
    QCoreApplication::processEvents();
  }
  EXPECT_FALSE(loading.done());
  // Up to 4 more seconds, so the limit has to fall between 11 and 15 seconds. The loop stops as
  // soon as the load has ended.
  for (int i = 0; i < 40 && !loading.done(); ++i) {
    clock.advance(Millis(100));
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(loading.done()) << "ended by the limit";
  EXPECT_FALSE(page.loading());
  ASSERT_TRUE(page.error());
  // Running into the limit leaves a text for the reader, not just an error flag.
  EXPECT_FALSE(page.error()->isEmpty());
}

TEST_F(ConnectionsTest, OnlyTheNewestOfTwoOverlappingLoadsApplies) {
  // The first load's lists come late and hold a person revoked since.
  int served = 0;
  backend.on("GET", "/connections/list", [&](const RecordedRequest& r) {
    // One load asks for three lists, so requests 0 to 2 belong to the older load and later ones to
    // the newer.
    const bool first = served++ < 3;
    const QJsonArray people = r.query.queryItemValue("type") == "connected"
                                  ? QJsonArray{person(first ? "stale" : "fresh", "p", "p@x.io")}
                                  : QJsonArray{};
    // The 300 ms delay lets the newer load overtake: its answers arrive at once while the older
    // ones are still on their way.
    return first ? okData(people).after(Millis(300)) : okData(people);
  });
  auto older = startVoid(page.load());
  // The newer load may start once all three older requests have been counted; any earlier and one
  // of its own requests would be served the stale list.
  ASSERT_TRUE(drive([&] { return served == 3; }));
  auto newer = startVoid(page.load());
  // Waiting for both matters, since the stale answers must have arrived and been dropped before
  // the list is checked.
  ASSERT_TRUE(drive([&] { return older.done() && newer.done(); }));
  ASSERT_EQ(page.connected().size(), 1);
  EXPECT_EQ(page.connected()[0].connectionId, "fresh");
  EXPECT_FALSE(page.loading());
}

TEST_F(ConnectionsTest, ActionsRunOneAtATimeWithTheirTexts) {
  taskResult(page.load());
  QSignalSpy said(&page, &ConnectionsController::message);
  // The delay keeps the accept running long enough for a second action to be tried in the
  // meantime.
  backend.on("POST", "/connections/c3/accept", okData(QJsonValue()).after(Millis(500)));
  backend.on("DELETE", "/connections/c1", refused());
  backend.on("POST", "/connections/request", okData(QJsonValue()));
  // Started without waiting for the end, so that the busy state can be seen while the request is
  // out.
  auto accepting = startVoid(page.acceptConnection("c3"));
  EXPECT_TRUE(page.busy());
  taskResult(page.removeConnection("c1"));  // ignored while the accept runs
  EXPECT_TRUE(backend.requestsTo("/connections/c1").isEmpty());
  ASSERT_TRUE(drive([&] { return accepting.done(); }));
  EXPECT_FALSE(page.busy());
  // The same call as before, now let through because the accept has finished; the server refuses
  // it and the failure text follows.
  taskResult(page.removeConnection("c1"));
  taskResult(page.sendRequest("  "));  // nothing to send
  taskResult(page.sendRequest("eve@x.io"));
  const auto request = backend.requestsTo("/connections/request");
  // One request for two calls: the address of blanks was dropped before reaching the network.
  ASSERT_EQ(request.size(), 1);
  EXPECT_EQ(request[0].json().value("targetEmail"), "eve@x.io");
  const AppLocalizations& t = AppLocalizationScope::instance().current();
  // Three texts for five calls. Neither the remove that was ignored nor the blank address says
  // anything.
  EXPECT_EQ(messagesOf(said), QStringList({t.text(tx::commConnRequestAccepted), t.text(tx::commConnConnectionRemoveFailed),
                                           t.text(tx::commConnRequestSent)}));
}

TEST_F(ConnectionsTest, SearchKeepsOldResultsOnFailureAndClosesWhenEmptied) {
  taskResult(page.load());
  // The queued answers are used up in order: the first search succeeds and the second is refused.
  backend.enqueue("GET", "/connections/search", okData(QJsonArray{QJsonObject{{"email", "eve@x.io"}}}));
  backend.enqueue("GET", "/connections/search", refused());
  page.setQuery("   ");
  EXPECT_FALSE(page.canSearch());
  // The blanks around the word are trimmed before it is sent, so the server sees eve.
  page.setQuery(" eve ");
  taskResult(page.doSearch());
  EXPECT_EQ(backend.requestsTo("/connections/search")[0].query.queryItemValue("q"), "eve");
  ASSERT_EQ(page.results().size(), 1);
  QSignalSpy said(&page, &ConnectionsController::message);
  taskResult(page.doSearch());
  // The refused search reports itself by a message and leaves the one earlier result in place.
  EXPECT_EQ(page.results().size(), 1);
  EXPECT_EQ(messagesOf(said), QStringList{AppLocalizationScope::instance().current().text(tx::commConnSearchFailed)});
  // Emptying the field clears the results without a request, and the page no longer counts as
  // searched.
  page.setQuery("");
  EXPECT_TRUE(page.results().isEmpty());
  EXPECT_FALSE(page.searched());
}

TEST_F(ConnectionsTest, TheSwitchGoesBackAfterARefusedSave) {
  QSignalSpy said(&page, &ConnectionsController::message);
  // The switch needs the user id that a load brings, so calling it first sends nothing.
  taskResult(page.toggleAllowSearch(true));
  EXPECT_TRUE(backend.requestsTo("/Setting/update-allow-search-option").isEmpty()) << "no user id before a load";
  taskResult(page.load());
  ASSERT_FALSE(page.allowSearch());
  backend.on("PUT", "/Setting/update-allow-search-option", refused());
  // Kept running so that the state between the tap and the refusal can be checked: the new value
  // is already shown and the saving flag is set.
  auto saving = startVoid(page.toggleAllowSearch(true));
  EXPECT_TRUE(page.allowSearch()) << "the switch moves at once";
  EXPECT_TRUE(page.savingAllowSearch());
  ASSERT_TRUE(drive([&] { return saving.done(); }));
  EXPECT_FALSE(page.allowSearch());
  EXPECT_FALSE(page.savingAllowSearch());
  // The early call without a user id left no message, so the refused save accounts for the single
  // one here.
  EXPECT_EQ(messagesOf(said), QStringList{AppLocalizationScope::instance().current().text(tx::commConnVisibilityUpdateFailed)});
}

TEST_F(ConnectionsTest, OtherSavedAccountsAreSuggestedUnlessKnownActiveOrDismissed) {
  // Builds a saved account from the fields that matter here, with the same token for all of them.
  auto saved = [](QString id, QString email) {
    SavedAccount a;
    a.userId = std::move(id);
    a.email = std::move(email);
    a.token = "t";
    return a;
  };
  ASSERT_TRUE(runTask(AccountStore::addOrUpdateAccount(saved("u1", "me@x.io"))));
  ASSERT_TRUE(runTask(AccountStore::setActive("u1")));
  ASSERT_TRUE(runTask(AccountStore::addOrUpdateAccount(saved("u2", " ADA@x.io "))));  // already connected
  ASSERT_TRUE(runTask(AccountStore::addOrUpdateAccount(saved("u3", "work@x.io"))));
  ASSERT_TRUE(runTask(AccountStore::addOrUpdateAccount(saved("u4", "side@x.io"))));
  taskResult(page.load());
  QStringList ids;
  for (const SavedAccount& a : page.otherAccounts()) ids << a.userId;
  // Of four saved accounts, u1 is dropped as the active one and u2 as already connected.
  ASSERT_EQ(ids, QStringList({"u3", "u4"}));
  // This dismisses u4. The load that follows rebuilds the suggestions, which shows that the
  // dismissal outlasts a reload.
  page.dismissSuggestion(page.otherAccounts()[1]);
  taskResult(page.load());
  ASSERT_EQ(page.otherAccounts().size(), 1);
  EXPECT_EQ(page.otherAccounts()[0].userId, "u3");
}

TEST_F(ConnectionsTest, TheRequestBadgeFollowsTheReceivedRequests) {
  taskResult(page.load());
  // The default lists hold two incoming requests, so loading them raises the badge. Its state is
  // reached through a static call, not through the controller.
  EXPECT_TRUE(ConnectionNotificationService::hasNewConnectionEvent().value());
  lists({}, {}, {});
  taskResult(page.load());
  // Viewing the requests comes after a load with empty lists, so nothing is left that could hold
  // the badge up.
  page.requestsViewed();
  EXPECT_FALSE(ConnectionNotificationService::hasNewConnectionEvent().value());
}

// Adds two cameras and a person to share them with. The base SetUp runs first because it signs in
// and provides the lists.
class CameraSharingTest : public ConnectionsTest {
protected:
  void SetUp() override {
    ConnectionsTest::SetUp();
    backend.on("GET", "/cameras",
               okData(QJsonObject{{"cameras", QJsonArray{QJsonObject{{"id", "cam1"}, {"name", "Door"}, {"type", "ip"}},
                                                         QJsonObject{{"id", "cam2"}, {"name", "Desk"}, {"type", "local"}}}}}));
    // No last name is set, so messages about this person read Ada.
    ada.userId = "ada";
    ada.firstName = "Ada";
  }
  ConnectionUser ada;
};

TEST_F(CameraSharingTest, TheAiTabReadsTheUsersRecipientsAndTheCameras) {
  AIConfigStorage::UsersByCamera users;
  users["cam1"] = {UserNotificationConfig("bob", "Bob", {"person"}, true, false, true)};
  // A recipient on a camera the server does not list. The rule must survive the load although
  // there is no camera to match it.
  users["ghost"] = {UserNotificationConfig("cy", "Cy")};
  ASSERT_TRUE(runTask(AIConfigStorage::saveConfig({{"cam1", {"person"}}, {"ghost", {"person"}}}, {}, {}, users, true)));
  taskResult(page.loadAIConnections());
  EXPECT_FALSE(page.aiLoading());
  ASSERT_EQ(page.cameras().size(), 2);
  ASSERT_EQ(page.notificationUsers().value("cam1").size(), 1);
  EXPECT_TRUE(page.notificationUsers().value("cam1")[0].push());
  EXPECT_TRUE(page.notificationUsers().contains("ghost"));
}

// Each recipient is named as the user knows them, never by the account's id:
// the name the rule keeps, the user themselves, a connection, or nobody known.
TEST_F(CameraSharingTest, TheAiTabNamesEachRecipientAsTheUserKnowsThem) {
  AIConfigStorage::UsersByCamera users;
  // One recipient for each way of finding a name: Bob is kept in the rule, u1 is the signed-in
  // user, ada has no name and takes ADA from the connection, and zed-42 has merely its own id as a
  // name and matches nobody.
  users["cam1"] = {UserNotificationConfig("bob", "Bob", {"person"}, false, false, true), UserNotificationConfig("u1", "u1"),
                   UserNotificationConfig("ada", ""), UserNotificationConfig("zed-42", "zed-42")};
  ASSERT_TRUE(runTask(AIConfigStorage::saveConfig({{"cam1", {"person"}}}, {}, {}, users, true)));
  ConnectionsScreen screen;
  screen.resize(480, 900);
  screen.show();
  // Both loads have to end, since the names come from the recipients of one and the connections of
  // the other.
  ASSERT_TRUE(drive([&] { return !screen.controller()->loading() && !screen.controller()->aiLoading(); }));
  screen.setTab("ai");
  QWidget* card = nullptr;
  // The card may appear some time after the tab is chosen, so the search is repeated until it is
  // found, and the result is kept for the checks below.
  ASSERT_TRUE(drive([&] { return (card = screen.findChild<QWidget*>("ai-card-cam1")) != nullptr; }));
  QStringList names;
  for (QLabel* label : card->findChildren<QLabel*>()) names << label->text();
  const AppLocalizations& t = AppLocalizationScope::instance().current();
  for (const QString& name : {QString("Bob"), t.text(tx::msgSenderYou), QString("ADA"), t.text(tx::msgUnknownPerson)})
    EXPECT_TRUE(names.contains(name)) << name.toStdString() << " in " << names.join(" | ").toStdString();
  // The comparison is of whole labels and respects case, so the name ADA does not count as the id
  // ada.
  for (const char* id : {"u1", "ada", "zed-42"}) EXPECT_FALSE(names.contains(QString::fromLatin1(id))) << id;
}

TEST_F(CameraSharingTest, SavingKeepsThePersonsOtherDevicesAndRevokesWhenNothingIsLeft) {
  // Bob's share stands first and has a different set of devices, so a draft that took the first
  // entry instead of ada's would fail the checks.
  backend.on("GET", "/Sharing/my-shares",
             okData(QJsonArray{QJsonObject{{"sharedUserId", "bob"}, {"deviceIds", QJsonArray{"cam2"}}},
                               QJsonObject{{"sharedUserId", "ada"}, {"deviceIds", QJsonArray{"cam1", "strip9", "cam2"}}}}));
  backend.on("PUT", "/Sharing/share", okData(QJsonValue()));
  backend.on("DELETE", "/Sharing/share", okData(QJsonValue()));
  auto draft = taskResult(page.prepareCameraShare(ada));
  ASSERT_TRUE(draft);
  // The id strip9 is not among the cameras, so the dialog cannot offer it. It is set aside in
  // keptIds so that saving does not take it away.
  EXPECT_EQ(draft->keptIds, QStringList{"strip9"});
  ASSERT_EQ(draft->selection.size(), 2);
  EXPECT_TRUE(draft->selection[0].second && draft->selection[1].second);
  draft->selection[0].second = false;
  taskResult(page.saveCameraShare(*draft));
  const auto put = backend.requestsTo("/Sharing/share");
  ASSERT_EQ(put.size(), 1);
  EXPECT_EQ(put[0].method, "PUT");
  // Unticking cam1 leaves strip9 and cam2. The kept devices come first, then the ticked cameras,
  // and the array comparison makes that order count.
  EXPECT_EQ(put[0].json().value("deviceIds").toArray(), (QJsonArray{"strip9", "cam2"}));
  EXPECT_EQ(put[0].json().value("sharedUserId"), "ada");

  // With no kept devices and both cameras unticked, the list would be empty. Saving then sends a
  // DELETE that names the person alone, instead of a PUT with no devices.
  CameraShareDraft nothing = *draft;
  nothing.keptIds.clear();
  nothing.selection[1].second = false;
  QSignalSpy said(&page, &ConnectionsController::message);
  taskResult(page.saveCameraShare(nothing));
  const auto all = backend.requestsTo("/Sharing/share");
  // The backend still remembers the earlier PUT, so the DELETE is the second entry.
  ASSERT_EQ(all.size(), 2);
  EXPECT_EQ(all[1].method, "DELETE");
  EXPECT_EQ(all[1].json(), (QJsonObject{{"sharedUserId", "ada"}}));
  EXPECT_EQ(messagesOf(said), QStringList{AppLocalizationScope::instance().current().text(tx::commConnAllAccessRevoked, "Ada")});
  EXPECT_FALSE(page.busy());
}

TEST_F(CameraSharingTest, AFailedShareReadOpensNoDialog) {
  backend.on("GET", "/Sharing/my-shares", refused());
  QSignalSpy said(&page, &ConnectionsController::message);
  // Without the current shares the devices to keep are unknown, so no draft is given and the
  // reader gets the server's reason inside the message.
  EXPECT_FALSE(taskResult(page.prepareCameraShare(ada)));
  ASSERT_EQ(said.size(), 1);
  EXPECT_EQ(said[0][0].toString(), AppLocalizationScope::instance().current().text(tx::commConnCameraShareFailed, "nope"));
  EXPECT_TRUE(backend.requestsTo("/Sharing/share").isEmpty());

  // The read of the shares is still refused here, yet the last message is about having no cameras:
  // an empty camera list is reported as its own case.
  backend.on("GET", "/cameras", okData(QJsonObject{{"cameras", QJsonArray()}}));
  EXPECT_FALSE(taskResult(page.prepareCameraShare(ada)));
  EXPECT_EQ(said.last()[0].toString(), AppLocalizationScope::instance().current().text(tx::commConnNoCamerasToShare));
}

}  // namespace

namespace {

// The server names a connection's state in its own English words, which
// differ between the lists and a search; the page says each in the reader's
// language and never shows a word it does not know.
TEST_F(ConnectionsTest, TheStateOfACardOrAResultIsInTheReadersLanguage) {
  // Accepted and Connected both mean connected, frozen is a word the page does not know, and gil,
  // jo and cy have no state at all, so theirs has to come from the list they are in.
  lists({person("c1", "ada", "ada@x.io", "accepted"), person("c5", "eve", "eve@x.io", "Connected"),
         person("c6", "fay", "fay@x.io", "frozen"), person("c8", "gil", "gil@x.io")},
        {person("c2", "bob", "bob@x.io", "pending"), person("c9", "jo", "jo@x.io")}, {person("c3", "cy", "cy@x.io")});
  backend.on("GET", "/connections/search",
             okData(QJsonArray{QJsonObject{{"email", "gus@x.io"}, {"status", "Incoming"}, {"connectionId", "c7"}},
                               QJsonObject{{"email", "hal@x.io"}, {"status", "Outgoing"}},
                               QJsonObject{{"email", "ivy@x.io"}, {"status", "None"}}}));
  // One language written right to left and one left to right. The locale belongs to a shared
  // instance, so it is put back after the loop for the tests that follow.
  for (const char* language : {"ar", "de"}) {
    (void)runTask(LocaleController::instance().setLocale(AppLocale(QString::fromLatin1(language))));
    const AppLocalizations& t = AppLocalizationScope::instance().current();
    ConnectionsScreen screen;
    screen.resize(480, 1200);
    screen.show();
    ASSERT_TRUE(drive([&] { return !screen.controller()->loading(); }));
    auto settle = [&] {
      // Six steps give 120 ms of fake time for rebuilding. The deferred deletes are then sent,
      // because a replaced card would otherwise still be found under the same object name.
      for (int i = 0; i < 6; ++i) {
        clock.advance(Millis(20));
        QCoreApplication::processEvents();
      }
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    settle();
    // Reads the full text, as the shown one may be cut to fit. A missing card or line gives a
    // marker string, so the comparison fails with a readable value.
    auto cardLine = [&](const QString& id, const QString& email) -> QString {
      QWidget* card = screen.findChild<QWidget*>("connection-card-" + id);
      if (!card) return QStringLiteral("<no card>");
      for (ElidedLabel* l : card->findChildren<ElidedLabel*>())
        if (l->fullText().contains(email)) return l->fullText();
      return QStringLiteral("<no line>");
    };
    // The card's lines stand at the reading start, next to the avatar, also
    // when they are Latin: the edge QLabel draws them at, for their text.
    const Qt::Alignment start = std::string(language) == "ar" ? Qt::AlignRight : Qt::AlignLeft;
    auto drawnAtStart = [&](const QString& id) {
      QWidget* card = screen.findChild<QWidget*>("connection-card-" + id);
      const QList<ElidedLabel*> labels = card ? card->findChildren<ElidedLabel*>() : QList<ElidedLabel*>{};
      if (labels.size() != 2) return false;
      for (ElidedLabel* l : labels) {
        // visualAlignment swaps left and right for right-to-left text. On an Arabic page a Latin
        // address runs left to right and must carry AlignRight to pass, while an Arabic line that
        // carries AlignLeft is flipped to the right and passes too.
        const Qt::LayoutDirection own = l->text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
        if (!(QStyle::visualAlignment(own, l->alignment()) & start)) return false;
      }
      return true;
    };
    // The address keeps its own direction inside the line.
    const auto dot = [](const char* email) { return QChar(0x2068) + QString::fromLatin1(email) + QChar(0x2069) + " \u00b7 "; };
    // One row per card: the tab it is on, its id, the address that finds its line, and the whole
    // line expected. The frozen entry, c6, expects the address alone, without the dot or a state.
    const struct {
      const char* tab;
      const char* id;
      const char* email;
      QString line;
    } cards[] = {
        {"connected", "c1", "ada@x.io", dot("ada@x.io") + t.text(tx::commConnStatusConnected)},
        {"connected", "c5", "eve@x.io", dot("eve@x.io") + t.text(tx::commConnStatusConnected)},
        {"connected", "c6", "fay@x.io", QChar(0x2068) + QStringLiteral("fay@x.io") + QChar(0x2069)},
        {"connected", "c8", "gil@x.io", dot("gil@x.io") + t.text(tx::commConnStatusConnected)},
        {"outgoing", "c2", "bob@x.io", dot("bob@x.io") + t.text(tx::commConnStatusPending)},
        {"outgoing", "c9", "jo@x.io", dot("jo@x.io") + t.text(tx::commConnStatusOutgoing)},
        {"incoming", "c3", "cy@x.io", dot("cy@x.io") + t.text(tx::commConnStatusIncoming)},
    };
    // The tab is set for each card, and settling lets its list be built before the card is looked
    // up.
    for (const auto& c : cards) {
      screen.setTab(QString::fromLatin1(c.tab));
      settle();
      EXPECT_EQ(cardLine(QString::fromLatin1(c.id), QString::fromLatin1(c.email)), c.line) << language << " " << c.id;
      EXPECT_TRUE(drawnAtStart(QString::fromLatin1(c.id))) << language << " " << c.id;
    }
    screen.controller()->setQuery("x.io");
    // All three search answers contain x.io, but the fake backend returns them whatever the query
    // is.
    taskResult(screen.controller()->doSearch());
    settle();
    // In the order of the search answers, so the index also names the result row.
    const QString results[] = {t.text(tx::commConnStatusIncoming), t.text(tx::commConnStatusOutgoing),
                               t.text(tx::commConnStatusNone)};
    for (int i = 0; i < 3; ++i) {
      QWidget* row = screen.findChild<QWidget*>(QStringLiteral("connection-result-%1").arg(i));
      ASSERT_TRUE(row) << language << " " << i;
      QStringList shown;
      for (QLabel* l : row->findChildren<QLabel*>()) shown << l->text();
      // The labels are joined because the state may share its label with other text; the checks
      // therefore look for a part of the row, not a whole label.
      const QString all = shown.join(u'|');
      EXPECT_TRUE(all.contains(results[i])) << language << " " << qPrintable(all);
      for (const char* word : {"Incoming", "Outgoing", "None"})
        EXPECT_FALSE(all.contains(QLatin1String(word))) << language << " " << qPrintable(all);
    }
  }
  (void)runTask(LocaleController::instance().setLocale(std::nullopt));
}

// Presses and releases at the centre of the widget, as a tap does. A widget that was not found
// fails the test and returns before it is used; the fatal assertion needs a function that returns
// void.
void pressPeopleButton(QWidget* w) {
  ASSERT_TRUE(w);
  const QPoint c = w->rect().center();
  QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, c);
  QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, c);
}

TEST_F(ConnectionsTest, ThePagesButtonsReachTheirActions) {
  backend.on("POST", "/connections/c3/accept", okData(QJsonValue()));
  ConnectionsScreen screen;
  screen.resize(480, 900);
  screen.show();
  ASSERT_TRUE(drive([&] { return !screen.controller()->loading(); }));
  // The accept button belongs to a received request, so its tab must be open and built before the
  // button can be found.
  screen.setTab("incoming");
  for (int i = 0; i < 6; ++i) {
    clock.advance(Millis(20));
    QCoreApplication::processEvents();
  }
  pressPeopleButton(screen.findChild<QWidget*>("connection-accept-c3"));
  // The tap starts the request without waiting for it, so the test drives the clock until the
  // backend has seen it.
  ASSERT_TRUE(drive([&] { return !backend.requestsTo("/connections/c3/accept").isEmpty(); }));
}

}  // namespace
