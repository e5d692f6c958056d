// The per-chat notification and disappearing-message pages and the message
// settings hub, without widgets: the stores they write, the message rows in
// the database file they change, and where the hub's rows go.

#include "chat_organisation_world.h"
#include "chat_db/chat_db_fixture.h"

#include "core/services/chat_db/chat_local_db.h"
#include "features/messages/presentation/controller/chat_notification_settings_controller.h"
#include "features/messages/presentation/controller/disappearing_messages_controller.h"
#include "features/messages/presentation/controller/message_settings_controller.h"
#include "platform/webrtc/audio_output_mixer.h"

namespace {

// Adds nothing to the world: the tests below run on its stores and clock, and the controllers they
// build share the one rule store.
class NotificationSettings : public ChatOrganisationWorld {};

// The preference key itself has to go once the last setting is back at its default; an empty rule
// left in storage would fail the final check.
TEST_F(NotificationSettings, BackToTheDefaultsLeavesNoRuleAndNoPreference) {
  ChatNotificationSettingsController page("p1", "Ada", true);
  page.setPreviewEnabled(false);
  page.setMentionsOnly(true);
  page.mute(ChatMuteDuration::oneHour);
  // Proves that the setters wrote something. Without it, the absence checked at the end would also
  // hold if nothing had ever been stored.
  ASSERT_TRUE(Preferences::instance().contains(ChatNotificationPrefs::keyFor("me")));
  page.unmute();
  page.setMentionsOnly(false);
  page.setPreviewEnabled(true);
  page.setTone(std::nullopt);
  EXPECT_TRUE(notifications().ruleFor("p1").isDefault());
  EXPECT_FALSE(Preferences::instance().contains(ChatNotificationPrefs::keyFor("me")));
}

TEST_F(NotificationSettings, TheStatusLineAndTheRowsFollowTheStoredMute) {
  ChatNotificationSettingsController direct("p1", "Ada", false);
  ChatNotificationSettingsController group("g1", "Team", true);
  EXPECT_FALSE(direct.showsMentionsOnly());
  EXPECT_TRUE(group.showsMentionsOnly());
  // The status text is asked for a given instant, so one reading serves the whole test and an
  // expiry can be checked without moving the clock.
  const QDateTime now = clock.nowUtc();
  EXPECT_EQ(direct.statusText(now), "Notifications are on");
  EXPECT_FALSE(direct.showsUnmute());

  direct.mute(ChatMuteDuration::always);
  EXPECT_EQ(direct.statusText(now), "Muted — always");
  EXPECT_TRUE(direct.showsUnmute());

  // A shorter mute replaces a longer one.
  direct.mute(ChatMuteDuration::oneWeek);
  direct.mute(ChatMuteDuration::oneHour);
  // One hour is 3600 s after `now`, turned to local time because the page shows the user's wall
  // clock.
  const QDateTime end = now.addSecs(3600).toLocalTime();
  const QString status = direct.statusText(now);
  EXPECT_TRUE(status.startsWith("Muted until ")) << status.toStdString();
  // Rebuilt from hour and minute alone, so an end at 13:15:42 is looked for as 13:15 in the
  // locale's short format.
  EXPECT_TRUE(status.contains(QLocale().toString(QTime(end.time().hour(), end.time().minute()), QLocale::ShortFormat)));
  EXPECT_TRUE(direct.showsUnmute());
  // Exactly 3600 s on is the end itself, and it already counts as over: a mute holds up to its
  // end, not including it.
  EXPECT_EQ(direct.statusText(now.addSecs(3600)), "Notifications are on") << "a mute that ran out";

  direct.unmute();
  EXPECT_FALSE(direct.showsUnmute());
  // Unmuting clears the end time instead of leaving a past one behind.
  EXPECT_FALSE(notifications().ruleFor("p1").mutedUntilMs);
  EXPECT_FALSE(group.isMutedNow());
}

// A fixture of its own, so the extra setting applies to the sound test and not to the tests above.
class NotificationTonePreview : public ChatOrganisationWorld {
protected:
  QJsonObject extraSettings() const override { return {{"callCapture", "test"}}; }
};

TEST_F(NotificationTonePreview, ChoosingTheSelectedToneAgainPlaysItsPreviewAgain) {
  const std::shared_ptr<AudioOutputMixer> mixer = AudioOutputMixer::shared();
  // The skip returns from the test, so everything below may use the mixer without checking it
  // again.
  if (!mixer) GTEST_SKIP() << "no GStreamer audio output here";
  // Idle means no inputs left and the output stopped. The wait runs in real time, not on the fake
  // clock, and ends early once both hold, after 10 s at the latest.
  const auto idle = [&] { return QTest::qWaitFor([&] { return mixer->inputs() == 0 && !mixer->running(); }, 10000); };
  // The mixer is shared, so it has to be quiet first; an input left over from elsewhere would
  // upset the zero checks below.
  ASSERT_TRUE(idle());
  ChatNotificationSettingsController page("p1", "Ada", false);
  // "App default" plays nothing.
  page.setTone(std::nullopt);
  EXPECT_EQ(mixer->inputs(), 0);
  EXPECT_FALSE(mixer->running());

  // The first pass changes the tone from the default to bright; the second picks the tone already
  // stored, and that is the one that must not be skipped as "no change".
  for (int play = 0; play < 2; ++play) {
    page.setTone(ChimeTone::bright);
    EXPECT_EQ(notifications().ruleFor("p1").tone, ChimeTone::bright);
    EXPECT_EQ(page.previewPlayer().tone(), ChimeTone::bright);
    EXPECT_TRUE(mixer->running()) << "play " << play;
    // A running output could still be silent; a level above -60 dB shows that the chime really
    // reaches it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return mixer->outputLevelDb() > -60; }, 5000)) << "heard, play " << play;
    // Heard out, the output lets the device go before the next play.
    EXPECT_TRUE(idle()) << "play " << play;
  }
}

class DisappearingPage : public ChatOrganisationWorld {
protected:
  void SetUp() override {
    ChatOrganisationWorld::SetUp();
    // Row timestamps and expected expiries both count from this one reading, so they can be
    // compared to the millisecond.
    now = clock.nowUtc().toMSecsSinceEpoch();
  }
  // Rows of "me" with "p1" (and one with "p2"), sent `hoursAgo` before now.
  void store(const QString& id, int hoursAgo, const QString& peer = "p1") {
    // Hours become milliseconds in 64 bits through the LL suffix; in plain int the product would
    // overflow from 597 hours on.
    const QVariantMap record{{"id", id}, {"from", peer}, {"to", "me"}, {"body", "hello " + id},
                             {"timestamp", now - hoursAgo * 3600'000LL}};
    // A failed assertion here leaves only this helper, not the test that called it.
    ASSERT_TRUE(drive(ChatLocalDb::saveMessage("me", record)));
  }
  // Each remaining row's expiry as the file holds it (-1: none).
  QMap<QString, qint64> expiries() {
    // Read from the database file rather than from a controller, so it shows what was really
    // stored. A deleted row is a missing key, which differs from a row with -1.
    QMap<QString, qint64> out;
    RawDb db(ChatLocalDb::databasePath());
    for (const QVariantList& r : db.rows("SELECT id, expiresAt FROM messages WHERE userId = 'me' ORDER BY id"))
      out.insert(r[0].toString(), r[1].isValid() ? r[1].toLongLong() : -1);
    return out;
  }
  qint64 now = 0;
};

TEST_F(DisappearingPage, TimersGoIntoTheStoredRowsOfTheConversationOnly) {
  store("a", 2);
  store("b", 30);
  store("z", 30, "p2");
  DisappearingMessagesController page("me", "p1", "Ada", false);
  const qint64 hour = 3600'000LL, week = 7 * 24 * hour;

  ASSERT_TRUE(drive(page.choose(DisappearingTimer::oneWeek)));
  // Expiry counts from when a message was sent, not from the choice: "a" has 168 - 2 = 166 hours
  // left and "b" 168 - 30 = 138. "z" belongs to another peer and stays without one.
  EXPECT_EQ(expiries(), (QMap<QString, qint64>{{"a", now - 2 * hour + week}, {"b", now - 30 * hour + week}, {"z", -1}}));
  EXPECT_EQ(timers().timerFor("p1"), DisappearingTimer::oneWeek);

  // Shortening keeps the expiries already set.
  ASSERT_TRUE(drive(page.choose(DisappearingTimer::oneHour)));
  // An hour counted from sending ended 29 hours ago for "b", so applying the shorter timer to it
  // would have deleted the row.
  EXPECT_EQ(expiries().value("b"), now - 30 * hour + week);

  // Off clears them; a timer already passed for old rows deletes them at once.
  ASSERT_TRUE(drive(page.choose(DisappearingTimer::off)));
  EXPECT_EQ(expiries(), (QMap<QString, qint64>{{"a", -1}, {"b", -1}, {"z", -1}}));
  // Clearing with off comes first because rows that already have an expiry keep it; only now can
  // the day timer reach them.
  ASSERT_TRUE(drive(page.choose(DisappearingTimer::oneDay)));
  // "a" has 24 - 2 = 22 hours left, while "b" is 24 - 30 = 6 hours past its end and is gone.
  EXPECT_EQ(expiries(), (QMap<QString, qint64>{{"a", now - 2 * hour + 24 * hour}, {"z", -1}}));
  EXPECT_FALSE(page.isBusy());
}

TEST_F(DisappearingPage, TheDefaultChangesNoRowAndShowsAsInheritedOnlyWhereItApplies) {
  store("a", 30);
  // The last argument makes this the page for the default, which has no conversation, hence the
  // empty id and name.
  DisappearingMessagesController defaults("me", "", "", true);
  DisappearingMessagesController chat("me", "p1", "Ada", false);
  EXPECT_EQ(chat.current(), DisappearingTimer::off);
  EXPECT_TRUE(chat.inheritsDefaultText().isEmpty()) << "an off default says nothing";

  ASSERT_TRUE(drive(defaults.choose(DisappearingTimer::oneHour)));
  // The row is 30 hours old, so a one-hour timer applied to it would have deleted it; it stays,
  // still with no expiry.
  EXPECT_EQ(expiries(), (QMap<QString, qint64>{{"a", -1}}));
  EXPECT_EQ(defaults.current(), DisappearingTimer::oneHour);
  EXPECT_TRUE(defaults.inheritsDefaultText().isEmpty());
  EXPECT_EQ(chat.current(), DisappearingTimer::oneHour);
  EXPECT_EQ(chat.inheritsDefaultText(), "Using your default: 1 hour");

  // Its own timer, even off, ends the inheriting.
  ASSERT_TRUE(drive(chat.choose(DisappearingTimer::off)));
  // A stored off is not the same as no timer: it wins over the one-hour default, which would show
  // again if the choice were merely dropped.
  EXPECT_EQ(chat.current(), DisappearingTimer::off);
  EXPECT_TRUE(chat.inheritsDefaultText().isEmpty());
}

TEST_F(DisappearingPage, ATapWhileAChoiceIsStoredIsIgnored) {
  store("a", 2);
  DisappearingMessagesController page("me", "p1", "Ada", false);
  auto first = std::make_shared<RunTaskDetail::Outcome<RunTaskDetail::Unit>>();
  // Starts the choice without waiting for it, so it is still being stored when the second one
  // comes; `drive` would have finished it first.
  RunTaskDetail::collect<void>(page.choose(DisappearingTimer::oneWeek), first);
  ASSERT_TRUE(page.isBusy());
  // The ignored tap still ends as a normal task, so success here says nothing about it; that the
  // timer stays at one week does.
  ASSERT_TRUE(drive(page.choose(DisappearingTimer::off)));
  ASSERT_TRUE(driveUntil(clock, [&] { return first->done; }));
  EXPECT_EQ(timers().timerFor("p1"), DisappearingTimer::oneWeek);
  EXPECT_NE(expiries().value("a"), -1);
}

class MessageSettingsHub : public ChatOrganisationWorld {
protected:
  struct Page {
    QString screen, route;
    QVariant input;
  };
  // The ports only record what the hub asks for, and hubs built in one test share the same lists.
  // They hold `this`, so a hub must not outlive the fixture.
  std::unique_ptr<MessageSettingsController> hubFrom(std::shared_ptr<MessageSettingsHandoff> handoff) {
    auto hub = std::make_unique<MessageSettingsController>(std::move(handoff));
    MessageSettingsController::Ports ports;
    ports.closePage = [this] { steps << "close"; };
    ports.pushPage = [this](QString screen, QString route, QVariant input) {
      steps << "push " + screen;
      pages.append(Page{screen, route, input});
    };
    hub->setPorts(std::move(ports));
    return hub;
  }
  QStringList steps;
  QList<Page> pages;
};

TEST_F(MessageSettingsHub, CountsComeFromTheCallerAndSearchAndArchiveCloseThePageFirst) {
  serveConversations(3, 3);
  makeHome();
  ASSERT_TRUE(startAndSettle());
  organiser().archive("p00");
  notifications().mute("p01", ChatMuteDuration::always);
  notifications().mute("p02", ChatMuteDuration::oneHour);
  std::shared_ptr<MessageSettingsHandoff> handoff;
  // Each opening replaces the handoff, so a hub built later sees new counts while the first keeps
  // the one it was given.
  onPush = [&](const Pushed& p) {
    if (p.screen == "MessageSettingsScreen") handoff = p.input.value<std::shared_ptr<MessageSettingsHandoff>>();
  };
  ASSERT_TRUE(drive(controller->openMessageSettings()));
  ASSERT_TRUE(handoff);
  auto hub = hubFrom(handoff);
  // A mute without end and a timed one that is still running both count.
  EXPECT_EQ(hub->mutedCount(), 2);
  EXPECT_EQ(hub->archivedCount(), 1);
  // A page that stays open keeps its count; reopened it shows the new one.
  organiser().archive("p01");
  EXPECT_EQ(hub->archivedCount(), 1);
  ASSERT_TRUE(drive(controller->openMessageSettings()));
  EXPECT_EQ(hubFrom(handoff)->archivedCount(), 2);

  hub->openArchive();
  // The hub's own ports see only the close; the archive screen turns up in the world's list of
  // pushes, once the event loop has turned.
  EXPECT_EQ(steps, QStringList{"close"});
  ASSERT_TRUE(driveUntil(clock, [&] { return pushedScreens().contains("ArchivedChatsScreen"); }));
  hub->searchAll();
  EXPECT_EQ(steps, (QStringList{"close", "close"}));
  ASSERT_TRUE(driveUntil(clock, [&] { return pushedScreens().contains("ChatSearchScreen"); }));
}

TEST_F(MessageSettingsHub, TheOtherRowsOpenTheirPagesOverTheHub) {
  auto handoff = std::make_shared<MessageSettingsHandoff>();
  handoff->userId = "me";
  handoff->conversations = {row("a", "Ada")};
  auto hub = hubFrom(handoff);
  hub->openFolders();
  hub->openBlocked();
  hub->openDefaultDisappearing();
  hub->openAutoDownload();
  // No "close" among the steps: the hub stays open underneath. `pages` has the same order, so
  // index 2 below is the disappearing-messages page.
  EXPECT_EQ(steps, (QStringList{"push ChatFoldersScreen", "push BlockedUsersScreen", "push DisappearingMessagesScreen",
                                "push ChatAutoDownloadScreen"}));
  EXPECT_EQ(pages[0].input.toMap().value("conversations").toList().size(), 1);
  const QVariantMap disappearing = pages[2].input.toMap();
  EXPECT_EQ(disappearing.value("defaultMode"), QVariant(true));
  EXPECT_EQ(disappearing.value("userId").toString(), "me");
  EXPECT_TRUE(disappearing.value("conversationId").toString().isEmpty());
}

}  // namespace
