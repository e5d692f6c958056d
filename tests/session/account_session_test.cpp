// Nothing of one account is found through any per-account service once
// another account is active, however the first one was left: every listed
// service lives in the account's session and goes with it.

#include "support/test_world.h"

#include "core/app_root/account_kept.h"
#include "core/app_root/account_session.h"
#include "core/i18n/locale_controller.h"
#include "core/di/app_modules.h"
#include "core/shared/services/network_image.h"
#include "core/identity/identity_context.h"
#include "core/local_ai/duv_knowledge_service.h"
#include "core/local_ai/iot_command_service.h"
#include "core/page_assist/page_ai_controller.h"
#include "core/services/ai_platform/ai_chat_routing.h"
#include "core/services/ai_platform/ai_credit_gate.h"
#include "core/services/ai_platform/ai_host_cache.h"
#include "features/calls/services/call_history_store.h"
#include "features/camera_streaming/services/camera_viewer_connection.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_push_bridge.h"
#include "features/calls/services/caller_identity_resolver.h"
#include "features/calls/services/caller_name_cache.h"
#include "features/calls/services/incoming_call_notification_service.h"
#include "features/calls/services/missed_call_service.h"
#include "core/services/cameras/background_face_detection_service.h"
#include "core/services/cameras/face_detection_notification_service.h"
#include "core/services/cameras/camera_frame_service.h"
#include "core/services/cameras/local_ai_runner_service.h"
#include "core/services/cameras/local_camera_host_service.h"
#include "core/services/cameras/watch_sync_service.h"
#include "core/services/devices/active_hub_store.h"
#include "core/services/lan/device_control.h"
#include "core/services/lan/lan_credentials.h"
#include "core/services/lan/lan_messaging.h"
#include "core/services/lan/offline_queue.h"
#include "core/services/location/user_location_service.h"
#include "core/services/mqtt/mqtt_service_io.h"
#include "core/services/realtime/realtime_warmup.h"
#include "core/services/realtime/signalr_service.h"
#include "core/services/realtime/unread_service.h"
#include "core/services/remote_control/remote_control_service.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/auth_refresh_gate.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/auth/active_account_change.h"
#include "core/shared/services/auth/user_scope.h"
#include "core/shared/services/company_access.h"
#include "core/shared/services/settings_store.h"
#include "core/shared/services/signalr/dms_signalr_service.h"
#include "core/shared/services/user_service.h"
#include "features/agent_relay/services/agent_relay_inbox.h"
#include "features/ai_host/services/ai_host_service.h"
#include "features/ai_usage/data/ai_limit_store.h"
#include "features/ai_usage/data/ai_usage_store.h"
#include "features/ai_usage/services/ai_usage_accountant.h"
#include "features/billing/services/subscription_checkout.h"
#include "features/local_ai/data/hf_token_storage.h"
#include "features/messages/data/chat_notification_prefs.h"
#include "features/messages/data/chat_organiser.h"
#include "features/messages/data/chat_outbox.h"
#include "features/messages/data/disappearing_messages.h"
#include "features/messages/data/message_text_cache.h"
#include "core/shared/services/chat_view_service.h"
#include "features/messages/data/link_preview_service.h"
#include "features/shortcuts/services/shortcut_store.h"
#include "features/voice_ai/wake/app_agent_announcer.h"
#include "features/support_console/presentation/controller/support_console_session.h"

#include <QHash>
#include <QList>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace {

// Takes the name from the type by the same function for the listed services and for the closing
// order, so the tests hold no spelled-out names that a renamed class would leave behind.
template <typename T>
QString nameOf() {
  return ServiceSlots::typeName(typeid(T));
}

// The branch not chosen is discarded at compile time, so the conversion to `QObject*` need not be
// valid for a service that is no QObject.
template <typename T>
QObject* objectOf(T& service) {
  if constexpr (std::is_base_of_v<QObject, T>)
    return &service;
  else
    return nullptr;
}

// Makes every service that core lists and the modules register, with its
// object (null for one that is no QObject).
QList<std::pair<QString, QObject*>> touchEveryService(AccountSession& session) {
  QList<std::pair<QString, QObject*>> made;
// The list macro applies its argument to each type in core's list, so a service added there is
// covered without a change here. `get` hands out the session's own instance, making it where
// needed.
#define HALVIX_TOUCH(T) made.append({nameOf<T>(), objectOf(session.get<T>())});
  HALVIX_ACCOUNT_SERVICES(HALVIX_TOUCH)
#undef HALVIX_TOUCH
  for (const ModuleAccountService& service : AppModules::accountServices())
    made.append({service.name(), service.make(session)});
  return made;
}

// Reads the same two sources as `touchEveryService`, but asks no session for anything, so the
// result can be held against what a session really contains.
QStringList listedServices() {
  QStringList names;
#define HALVIX_NAME(T) names << nameOf<T>();
  HALVIX_ACCOUNT_SERVICES(HALVIX_NAME)
#undef HALVIX_NAME
  for (const ModuleAccountService& service : AppModules::accountServices()) names << service.name();
  return names;
}

// Drives real account changes against the fake backend and checks both sides of them: that the old
// session is destroyed with its services, and that what was stored for an account is still there
// when it returns.
class AccountSessionTest : public ApiWorld {
protected:
  // The token strings are built from the id in the same form the tests pass to `signIn`, so a
  // saved account and its live session carry the same tokens.
  SavedAccount account(const QString& id) const {
    SavedAccount a;
    a.userId = id;
    a.token = "token-" + id;
    a.refreshToken = "refresh-" + id;
    a.expireDate = hoursFromNow(1);
    a.refreshTokenExpireDate = hoursFromNow(24);
    return a;
  }
  // Seeds the store directly with both accounts, whichever is active, so that `setActive` can
  // later be asked for u-b.
  void saveAccounts(const QString& active) {
    QJsonArray list{account("u-a").toJson(), account("u-b").toJson()};
    store->seed(AccountStore::savedAccountsKey, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
    store->seed(AccountStore::activeAccountKey, active);
  }

  // Fills per-account services with something of the signed-in account.
  void fillWithAccountA() {
    CallerNameCache::instance().put("caller-1", "Alice's contact");
    // The pending payload is stored under a key made for u-a. Consuming it turns it into the
    // active invite that must be gone for B.
    Preferences::instance().setString(CallPushBridge::pendingKey("u-a"), R"({"callId":"c-1","callerId":"caller-1"})");
    ASSERT_TRUE(runTask(CallPushBridge::consumeStoredPayload()).value_or(std::nullopt).has_value());
    ASSERT_TRUE(runTask(AppDataCache::instance().writeJson("dashboard:", QJsonObject{{"userName", "Alice"}})));
    backend.on("GET", "/profile", FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"name", "Alice"}}}}));
    // This answer must succeed, as it is the one that could be offered as an offline copy when B's
    // request for the same path stays unanswered.
    ASSERT_TRUE(call("/profile").response);
    // Brings the gate's count of failures up to the point where it backs off, the state in which a
    // count shared between accounts would hurt B most.
    for (int i = 0; i < AuthRefreshGate::backOffAfterFailures; ++i) {
      AuthRefreshGate::Refresh failing = []() -> QCoro::Task<> {
        throw std::runtime_error("refused");
        // Not reached, yet needed: it makes the lambda a coroutine, so the exception travels in
        // the task and not out of the call.
        co_return;
      };
      AuthRefreshGate::StillNeeded needed = []() -> QCoro::Task<bool> { co_return true; };
      EXPECT_THROW(runTask(AuthRefreshGate::run(failing, needed)), std::runtime_error);
    }
    CallHistoryStore::instance().add(CallHistoryLog{.peerId = "caller-1"});
    MissedCallService::instance().recordMissed("caller-1");
    UnreadService::instance().setDmCount(3);
    SupportConsoleSession::setCheck([]() -> QCoro::Task<bool> { co_return true; });
    // The answer is cached by being asked for once, which gives the later check of `cachedFlag`
    // something to miss.
    ASSERT_EQ(runTask(SupportConsoleSession::isSupportStaffAccount()), std::optional<bool>(true));
    LocationSharingState sharing;
    sharing.sharingEnabled = true;
    LocationShareConsumer friendOfA;
    friendOfA.consumerId = "friend-of-a";
    friendOfA.displayName = "Bob";
    sharing.consumers.append(friendOfA);
    UserLocationService::instance().sharingState().setValue(sharing);
    // Confirms that the failed refreshes did not end A's session before the chat settings are
    // written for it.
    ASSERT_EQ(runTask(activeUserScope()).value_or(""), "u-a");
    // Unlike the values above, these three settings are meant to outlast the session: B must not
    // see them, and A must find them again on coming back.
    ChatOrganiser::instance().archive("chat-of-a");
    ChatNotificationPrefs::instance().mute("chat-of-a", ChatMuteDuration::always);
    DisappearingMessages::instance().setTimer("chat-of-a", DisappearingTimer::oneDay);
    localai::HfTokenStorage::setRemoteDefault("hf-token-of-a");
    // Read back at once, since finding no token for B proves something only if A really had one.
    ASSERT_EQ(runTask(localai::HfTokenStorage(QString{}).read()).value(), std::optional<QString>("hf-token-of-a"));
  }

  // What A left in its chat settings is there, and nothing of B's.
  static void expectChatSettingsOfA() {
    // Compares the whole list, so a chat archived by B that ended up with A fails here as well.
    EXPECT_EQ(ChatOrganiser::instance().archivedChatIds(), QStringList{"chat-of-a"});
    EXPECT_TRUE(ChatNotificationPrefs::instance().isMuted("chat-of-a"));
    EXPECT_EQ(DisappearingMessages::instance().timerFor("chat-of-a"), DisappearingTimer::oneDay);
  }
};

TEST_F(AccountSessionTest, EveryListedServiceLivesInTheSessionOnce) {
  signIn("u-a", "token-u-a", "refresh-u-a");
  AccountSession& session = AccountSession::current();
  touchEveryService(session);
  const QStringList listed = listedServices();
  const QStringList living = session.serviceNames();
  // Together with the comparison of sizes below, this makes the two lists the same. Were three
  // services listed and a fourth living in the session, each count would still be 1 and only the
  // sizes, 4 against 3, would tell.
  for (const QString& name : listed) EXPECT_EQ(living.count(name), 1) << name.toStdString();
  EXPECT_EQ(living.size(), listed.size()) << "the session holds only what it lists";
}

// Holds A's refresh open with a second request queued behind it, changes the account, and only
// then lets the refresh finish. The queued request wakes up in B's time and must not start a
// refresh of its own.
TEST_F(AccountSessionTest, ARequestWaitingOnTheLastAccountsRefreshLeavesTheNextAccountsGateAlone) {
  signIn("u-a", "token-u-a", "refresh-u-a");
  // The refresh captures a copy, and completing this one releases it, so the test decides when the
  // refresh ends.
  Completer<bool> release;
  int refreshes = 0;
  AuthRefreshGate::Refresh slow = [release, &refreshes]() -> QCoro::Task<> {
    ++refreshes;
    (void)co_await release.future();
  };
  AuthRefreshGate::StillNeeded needed = []() -> QCoro::Task<bool> { co_return true; };
  fireAndForget(AuthRefreshGate::run(slow, needed), QStringLiteral("test.first"));
  // Already 1 without a turn of the event loop: the refresh runs up to its first wait as soon as
  // it is started.
  ASSERT_EQ(refreshes, 1);
  bool waited = false;
  // What the coroutine needs comes in as parameters, which are kept in its own frame while it is
  // suspended. Captures would live in the lambda object instead.
  auto waiter = [](AuthRefreshGate::Refresh r, AuthRefreshGate::StillNeeded n, bool* done) -> QCoro::Task<> {
    co_await AuthRefreshGate::run(std::move(r), std::move(n));
    *done = true;
  };
  fireAndForget(waiter(slow, needed, &waited), QStringLiteral("test.waiter"));
  ASSERT_EQ(refreshes, 1) << "the second request waits on the first refresh";

  // The account has to change before the release. In the other order the waiter would wake while A
  // is still current, and nothing would be tested.
  signIn("u-b", "token-u-b", "refresh-u-b");
  release.complete(true);
  // `waited` is set only when the gate returns normally, so a waiter that ended with an exception
  // would run into the limit here.
  ASSERT_TRUE(driveUntil(clock, [&] { return waited; }));
  // Both requests were given the same counting refresh, so a 2 would mean that the waiter ran it
  // again after the switch.
  EXPECT_EQ(refreshes, 1) << "A's waiting request refreshed B's session";
  EXPECT_FALSE(AuthRefreshGate::isInFlight());
}

// Takes four ways of leaving A through the same steps: fill A's services, leave, look for traces
// as B, then return to A and find its stored chat settings.
TEST_F(AccountSessionTest, NothingOfTheLastAccountSurvivesAChange) {
  enum class Leave { switchAccount, signOutThenSignIn, signInOverIt, addAccount };
  struct Case {
    const char* label;
    Leave leave;
  };
  const std::vector<Case> cases = {
      {"switch through the account switcher", Leave::switchAccount},
      {"sign out, then sign in as another", Leave::signOutThenSignIn},
      {"sign in as another over the session", Leave::signInOverIt},
      {"add an account, then sign in as it", Leave::addAccount},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Starts the case from a newly started app, so nothing a former case left in memory can decide
    // the result.
    restartApp();
    saveAccounts("u-a");
    signIn("u-a", "token-u-a", "refresh-u-a");
    // An ASSERT inside the helper returns from the helper only. This wrapper ends the test as
    // well, so that no case goes on with half-filled services.
    ASSERT_NO_FATAL_FAILURE(fillWithAccountA());
    // A guarded pointer does not keep the session alive and turns null when it is destroyed, which
    // is what the check after the switch relies on.
    QPointer<AccountSession> sessionOfA(&AccountSession::current());
    // Makes the services the fill did not use as well, so that A leaves with the full list alive.
    touchEveryService(*sessionOfA);

    switch (c.leave) {
      case Leave::switchAccount: {
        std::function<QCoro::Task<bool>()> change = []() -> QCoro::Task<bool> {
          co_return co_await AccountStore::setActive(QStringLiteral("u-b"));
        };
        // A missing result and a refused change both count as failure, as the checks below would
        // otherwise run with A still active.
        ASSERT_TRUE(runTask(ActiveAccountChange::run(std::move(change))).value_or(false));
        break;
      }
      case Leave::signOutThenSignIn:
        ASSERT_TRUE(runTask(AuthStorage::clear()).has_value());
        signIn("u-b", "token-u-b", "refresh-u-b");
        break;
      case Leave::signInOverIt:
        signIn("u-b", "token-u-b", "refresh-u-b");
        break;
      case Leave::addAccount:
        // Ends A's session before the new sign-in, so this case passes through a time when no
        // account is live.
        ASSERT_TRUE(runTask(ActiveAccountChange::addAccount()));
        signIn("u-b", "token-u-b", "refresh-u-b");
        break;
    }

    EXPECT_TRUE(sessionOfA.isNull()) << "A's session, and every service in it, is gone";
    EXPECT_EQ(AccountSession::current().userId(), "u-b");
    // Makes B's services before looking into them, so that anything one of them takes from storage
    // while being made is there to be seen.
    touchEveryService(AccountSession::current());
    EXPECT_EQ(runTask(activeUserScope()).value_or(""), "u-b");
    EXPECT_EQ(CallerNameCache::instance().size(), 0);
    EXPECT_TRUE(CallHistoryStore::instance().logs().value().isEmpty());
    EXPECT_EQ(MissedCallService::instance().total(), 0);
    EXPECT_EQ(UnreadService::instance().dmCount().value(), 0);
    EXPECT_FALSE(SupportConsoleSession::cachedFlag());
    EXPECT_FALSE(CallPushBridge::activeInvite().has_value());
    EXPECT_EQ(UserLocationService::instance().sharingState().value(), LocationSharingState{});
    EXPECT_EQ(AuthRefreshGate::consecutiveFailures(), 0) << "B's first refresh is not held back by A's failures";
    // The key is the one A wrote under and names no account. A value found here would be Alice's
    // dashboard.
    EXPECT_FALSE(runTask(AppDataCache::instance().readJson("dashboard:")).value_or(std::nullopt).has_value());

    // With no answer in time, B gets no offline copy of A's profile. The
    // backend keeps its log over the cases: this call's request is the one
    // after those it has.
    backend.on("GET", "/profile", FakeReply::never());
    // Counted anew in each case because the log grows: with three requests already logged, the
    // wait below is for the fourth.
    const int asked = int(backend.requestsTo("/profile").size());
    PendingCall pending(ApiClient::request("/profile"));
    ASSERT_TRUE(backend.waitForRequest("/profile", Millis(5000), asked + 1));
    // Moved only after the request has arrived, so that the twelve seconds fall into the time the
    // call spends waiting.
    clock.advance(Millis(12000));
    // The time limit counts from when the request left, which the client may
    // learn a turn of the loop after the backend got it.
    ASSERT_TRUE(driveUntil(clock, [&] { return pending.finished(); }, kDriveLimitMs, Millis(500)))
        << "the call outlived its time limit";
    const ApiOutcome& out = pending.outcome();
    EXPECT_FALSE(out.response.has_value()) << "answered from another account's copy";
    EXPECT_EQ(runTask(localai::HfTokenStorage(QString{}).read()).value(), std::nullopt)
        << "B downloads with the Hugging Face token A was handed";

    // A's archive, mute and timer are not B's; B's archive is B's own.
    EXPECT_FALSE(ChatOrganiser::instance().archivedChatIds().contains("chat-of-a"));
    // Asked about A's chat id on purpose. The settings are looked up by chat, so a store shared by
    // both accounts would answer with A's mute and timer.
    EXPECT_FALSE(ChatNotificationPrefs::instance().isMuted("chat-of-a"));
    EXPECT_TRUE(ChatNotificationPrefs::instance().shouldAlert("chat-of-a"));
    EXPECT_EQ(DisappearingMessages::instance().timerFor("chat-of-a"), DisappearingTimer::off);
    ChatOrganiser::instance().archive("chat-of-b");
    // The user id ends the key. B's archive must go under u-b and leave the list under u-a exactly
    // as it was, which is why both are compared in full.
    EXPECT_EQ(Preferences::instance().getStringList("halvix:chatArchive:v1:u-b").value_or(QStringList()),
              QStringList{"chat-of-b"});
    EXPECT_EQ(Preferences::instance().getStringList("halvix:chatArchive:v1:u-a").value_or(QStringList()),
              QStringList{"chat-of-a"});

    // Back to A: as A left them.
    signIn("u-a", "token-u-a", "refresh-u-a");
    ASSERT_EQ(AccountSession::current().userId(), "u-a");
    // The archive must hold A's chat alone, although B archived another one a moment ago.
    expectChatSettingsOfA();
  }
}

// What pages keep for an account goes with its session; what holds texts
// of the language goes at every change of language too, and only that.
TEST_F(AccountSessionTest, WhatPagesKeepGoesWithTheAccountAndItsTextsWithTheLanguage) {
  // Tables are found by their type, so the two kinds of content need two types even though both
  // hold only a list of strings.
  struct Names {
    QStringList names;
  };
  struct Lines {
    QStringList lines;
  };
  signIn("u-a", "token-u-a", "refresh-u-a");
  // The two calls differ in how long the content lasts: `table` keeps it until the account
  // changes, `tableOfLanguage` only until the language does.
  AccountKept::current().table<Names>().names << "Alice";
  AccountKept::current().tableOfLanguage<Lines>().lines << "Hello, Alice";

  // Two changes in a row show that the forgetting is not a one-time event: the line kept at the
  // end of the "de" round has to be gone in the "en" round.
  for (const char* language : {"de", "en"}) {
    SCOPED_TRACE(language);
    runTask(LocaleController::instance().setLocale(AppLocale(QString::fromLatin1(language))));
    // `find` answers null for a table that is not there, whereas asking through `tableOfLanguage`
    // would make a new one and hide the result.
    EXPECT_EQ(AccountKept::current().find<Lines>(), nullptr) << "a text laid out in the last language";
    EXPECT_EQ(AccountKept::current().table<Names>().names, QStringList{"Alice"});
    // Kept again in the new language, and forgotten again at the next change.
    AccountKept::current().tableOfLanguage<Lines>().lines << "Hallo, Alice";
  }

  // The line kept after the change to "en" is still held at this point, so its absence afterwards
  // shows that a table of the language goes with the account too.
  signIn("u-b", "token-u-b", "refresh-u-b");
  EXPECT_EQ(AccountKept::current().find<Names>(), nullptr);
  EXPECT_EQ(AccountKept::current().find<Lines>(), nullptr);
  // The language does not belong to the account session, so the choice is taken back here instead
  // of being left to later tests.
  runTask(LocaleController::instance().setLocale(std::nullopt));
}

// The connections close first, in the switcher's order, and only then does
// the rest of the old account go.
TEST_F(AccountSessionTest, TheConnectionsCloseFirstInTheirOrder) {
  // Watches the services of A's session being destroyed, notes their names in the order they go,
  // and compares that order with the one the session declares.
  signIn("u-a", "token-u-a", "refresh-u-a");
  const QStringList closingFirst = AccountSession::closingFirstOrder();
  // Core's connections and the features' in between them, as the switcher closes them.
  ASSERT_EQ(closingFirst.mid(0, 5), (QStringList{nameOf<DeviceHubConnections>(), nameOf<CameraFrameService>(),
                                                 nameOf<MqttService>(), nameOf<CallManager>(), nameOf<ChatOutbox>()}));
  // Shared with the handlers, which may still run after an early return from this test, when a
  // local list would no longer exist.
  auto order = std::make_shared<QStringList>();
  QStringList closing;
  QStringList later;
  QHash<QString, QObject*> objects;
  // Services that are no QObject come with a null pointer and emit no `destroyed` signal, so they
  // stay out of the comparison.
  for (const auto& [name, object] : touchEveryService(AccountSession::current()))
    if (object) objects.insert(name, object);
  // By the time `destroyed` is emitted the service's own part of the object is gone, so the
  // handler works with a copied name and does not touch the object.
  auto watch = [&](const QString& name, QStringList& watched) {
    QObject::connect(objects.value(name), &QObject::destroyed, [order, name] { order->append(name); });
    watched << name;
  };
  // Follows the declared order and skips names without an object: from A, B, C with B unwatched,
  // the expected order is A, C.
  for (const QString& name : closingFirst)
    if (objects.contains(name)) watch(name, closing);
  // The keys of a hash come in no particular order, so for these names only their place after the
  // closing ones is checked, not their order among themselves.
  for (const QString& name : objects.keys())
    if (!closingFirst.contains(name)) watch(name, later);
  // With either list empty, the checks on the order below would hold without showing anything.
  ASSERT_FALSE(closing.isEmpty());
  ASSERT_FALSE(later.isEmpty());

  signIn("u-b", "token-u-b", "refresh-u-b");
  // One entry per watched object: fewer would mean that a service outlived A's session.
  ASSERT_EQ(order->size(), closing.size() + later.size());
  EXPECT_EQ(order->mid(0, closing.size()), closing);
  // With five names closing first, positions 0 to 4 are theirs and the others start at 5. A name
  // that is not found gives -1 and fails as well.
  for (const QString& name : later) EXPECT_GE(order->indexOf(name), closing.size()) << name.toStdString();
}

// Work started for A that answers after the switch leaves nothing in B's
// services, and a request of A's fails as superseded.
TEST_F(AccountSessionTest, ALateAnswerForTheOldAccountIsDropped) {
  signIn("u-a", "token-u-a", "refresh-u-a");
  // Kept as a number because the session object itself is destroyed by the switch, while its
  // number can still be compared afterwards.
  const quint64 sessionOfA = AccountSession::current().number();
  EXPECT_TRUE(AccountSession::isCurrent(sessionOfA));
  // Two connections, so an answer wrongly taken over would show as a count of 2 where B's must be
  // 0. The delay puts the answer after the switch.
  backend.on("GET", "/connections/list",
             FakeReply::json(QJsonObject{{"success", true},
                                         {"data", QJsonArray{QJsonObject{{"connectionId", "c1"}},
                                                             QJsonObject{{"connectionId", "c2"}}}}})
                 .after(Millis(4000)));
  // A's token is refused after the switch: B's session is not refreshed for it.
  backend.on("GET", "/profile", FakeReply::json(QJsonObject{{"success", false}}, 401).after(Millis(4000)));
  const Started<bool> refresh = startVoid(ConnectionNotificationService::refreshIncomingCount());
  PendingCall profile(ApiClient::request("/profile"));
  // Both requests must have reached the backend before the account changes. One still unsent would
  // be held back earlier and never meet the late answer.
  ASSERT_TRUE(backend.waitForRequest("/connections/list", Millis(5000)));
  ASSERT_TRUE(backend.waitForRequest("/profile", Millis(5000)));

  signIn("u-b", "token-u-b", "refresh-u-b");
  EXPECT_FALSE(AccountSession::isCurrent(sessionOfA));
  // The two late answers, four seconds of the clock away, are all that is
  // left: the clock goes there in larger steps.
  ASSERT_TRUE(driveUntil(clock, [&] { return refresh.done() && profile.finished(); }, kDriveLimitMs, Millis(50)));
  EXPECT_EQ(UnreadService::instance().incomingConnCount().value(), 0) << "A's requests are not B's badge";
  EXPECT_FALSE(ConnectionNotificationService::hasNewConnectionEvent().value());
  // The call ends as superseded and not with the 401 itself, so its caller learns that the account
  // has changed and not that B's sign-in was refused.
  EXPECT_EQ(profile.outcome().thrownType, "ApiSupersededException");
  // A refused token would normally be a reason to refresh. Doing so now would spend B's refresh
  // token on a request of A's.
  EXPECT_TRUE(backend.requestsTo("/token/refresh").isEmpty());
  EXPECT_EQ(backend.requestsTo("/profile").size(), 1) << "not sent again with B's token";
}

// Adding an account ends the current one's session while its sign-in stays
// stored, to go back to: until one is live again, nothing that is still
// running for it reaches the backend in its name.
TEST_F(AccountSessionTest, BetweenTwoAccountsNothingSpeaksForTheOneLeft) {
  signIn("u-a", "token-u-a", "refresh-u-a");
  // The backend is ready to answer with success, so a request that slipped through would be seen
  // to succeed and would appear in the log.
  backend.on("GET", "/profile", FakeReply::json(QJsonObject{{"success", true}}));
  // Only the live session ends here. The stored sign-in stays, so for the moment the current
  // session has an empty user id while storage still says u-a.
  ASSERT_TRUE(runTask(ActiveAccountChange::teardown()));
  EXPECT_EQ(AccountSession::current().userId(), "");
  EXPECT_EQ(session().userId.value_or(""), "u-a") << "still stored, to go back to";

  PendingCall between(ApiClient::request("/profile"));
  ASSERT_TRUE(driveUntil(clock, [&] { return between.finished(); }));
  EXPECT_EQ(between.outcome().thrownType, "ApiSupersededException");
  // The fallback "?" tells a call that gave no result from one that answered with an empty token.
  // Only the empty token is right here.
  EXPECT_EQ(runTask(ApiClient::freshAccessToken()).value_or("?"), "");
  EXPECT_TRUE(backend.requestsTo("/profile").isEmpty());
  EXPECT_TRUE(backend.requestsTo("/token/refresh").isEmpty());

  // Back to it: its session begins again and speaks for it.
  AuthStorage::resumeStoredAccount();
  EXPECT_EQ(AccountSession::current().userId(), "u-a");
  PendingCall back(ApiClient::request("/profile"));
  ASSERT_TRUE(driveUntil(clock, [&] { return back.finished(); }));
  const auto sent = backend.requestsTo("/profile");
  // Exactly one request in the log also shows that the one refused in between was not kept and
  // sent later.
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent.first().header("Authorization"), "Bearer token-u-a");
}

}  // namespace
