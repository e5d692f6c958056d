// The per-user chat stores: notification rules, disappearing timers, the
// archive and the folders, each in its preference.

#include "core/shared/services/storage/preferences.h"
#include "features/messages/data/chat_notification_prefs.h"
#include "features/messages/data/chat_organiser.h"
#include "features/messages/data/disappearing_messages.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

// Exercises the per-account chat stores through their singletons and compares the results with the
// raw preference text. Signing in selects the account whose entries are used, so the tests write
// damaged or foreign entries for a second account first and then sign in as it. Time-dependent
// rules are checked against the test clock or a fixed moment. Singletons keep their state between
// the steps of a test, so the steps build on each other and their order matters.
class ChatStoresTest : public TestWorld {
protected:
  // "(none)" tells a missing key apart from one that holds an empty text.
  static QString stored(const QString& key) { return Preferences::instance().getString(key).value_or("(none)"); }
};

}  // namespace

TEST_F(ChatStoresTest, NotificationRules) {
  signIn("u1");
  // Taken after the sign-in, so a later rise comes from the changes made here and not from
  // loading.
  const int loaded = ChatNotificationPrefs::instance().revision().value();
  EXPECT_TRUE(ChatNotificationPrefs::instance().ruleFor("a").isDefault());
  EXPECT_TRUE(ChatNotificationPrefs::instance().shouldAlert("a"));

  ChatNotificationPrefs::instance().mute("a", ChatMuteDuration::always);
  // Zero stands for a mute without an end. That is why the chat is muted while mutedUntil() has no
  // time to give.
  EXPECT_EQ(stored("halvix:chatNotif:v1:u1"), R"({"a":{"mutedUntil":0}})");
  EXPECT_TRUE(ChatNotificationPrefs::instance().isMuted("a"));
  EXPECT_EQ(ChatNotificationPrefs::instance().mutedUntil("a"), std::nullopt);
  EXPECT_GT(ChatNotificationPrefs::instance().revision().value(), loaded);

  ChatNotificationPrefs::instance().mute("b", ChatMuteDuration::oneHour);
  const QDateTime end = clock.nowUtc().addSecs(3600);
  // One millisecond past the hour. The mute is over, but its end can still be read because the
  // rule itself stays stored.
  clock.advance(Millis(3600 * 1000 + 1));
  EXPECT_FALSE(ChatNotificationPrefs::instance().isMuted("b"));
  EXPECT_EQ(ChatNotificationPrefs::instance().mutedUntil("b")->toMSecsSinceEpoch(), end.toMSecsSinceEpoch());

  ChatNotificationPrefs::instance().setMentionsOnly("c", true);
  EXPECT_FALSE(ChatNotificationPrefs::instance().shouldAlert("c"));
  // Turned off and on again, like the tone set and cleared below: a rule that is back at its
  // defaults must leave the entry. The mute with an empty id must not create one either.
  ChatNotificationPrefs::instance().setPreviewEnabled("d", false);
  ChatNotificationPrefs::instance().setPreviewEnabled("d", true);
  ChatNotificationPrefs::instance().setTone("e", ChimeTone::calm);
  ChatNotificationPrefs::instance().setTone("e", std::nullopt);
  ChatNotificationPrefs::instance().mute("", ChatMuteDuration::always);
  const QJsonObject all = QJsonDocument::fromJson(stored("halvix:chatNotif:v1:u1").toUtf8()).object();
  EXPECT_EQ(all.keys(), (QStringList{"a", "b", "c"})) << "rules back at the default are not kept";
  // The muted "a" is left out and the negative count adds nothing, while "c" still counts although
  // it doesn't alert: 3 + 4 = 7.
  EXPECT_EQ(ChatNotificationPrefs::instance().badgeTotal({{"a", 5}, {"c", 3}, {"x", -2}, {"y", 4}}), 7);
  // "b" still has a rule, but its hour is over.
  EXPECT_EQ(ChatNotificationPrefs::instance().mutedChatIds(), QStringList{"a"});
  ChatNotificationPrefs::instance().unmute("a");
  ChatNotificationPrefs::instance().unmute("b");
  ChatNotificationPrefs::instance().setMentionsOnly("c", false);
  // The key itself goes, rather than staying behind with an empty object.
  EXPECT_FALSE(Preferences::instance().contains("halvix:chatNotif:v1:u1")) << "nothing left to keep";

  // What another build or a damaged entry left.
  Preferences::instance().setString("halvix:chatNotif:v1:u2",
                                    R"({"t":{"tone":"chime"},"m":{"mutedUntil":"5"},"p":{"preview":0},"z":7})");
  signIn("u2");
  // Values of an unknown name or the wrong type fall back to the default one by one: no tone, no
  // mute, preview shown. The bare 7 is no rule at all and must not upset the loading of the
  // others.
  EXPECT_FALSE(ChatNotificationPrefs::instance().ruleFor("t").tone);
  EXPECT_FALSE(ChatNotificationPrefs::instance().isMuted("m"));
  EXPECT_TRUE(ChatNotificationPrefs::instance().ruleFor("p").showPreview);
  EXPECT_TRUE(ChatNotificationPrefs::instance().ruleFor("a").isDefault()) << "u1's rules are gone";
}

TEST_F(ChatStoresTest, DisappearingTimers) {
  signIn("u1");
  DisappearingMessages::instance().setDefaultTimer(DisappearingTimer::oneDay);
  EXPECT_EQ(DisappearingMessages::instance().timerFor("a"), DisappearingTimer::oneDay);
  // An explicit "off" differs from having no choice: it holds against the default of one day and
  // is therefore stored.
  DisappearingMessages::instance().setTimer("a", DisappearingTimer::off);
  EXPECT_TRUE(DisappearingMessages::instance().hasExplicitTimer("a"));
  EXPECT_EQ(DisappearingMessages::instance().timerFor("a"), DisappearingTimer::off);
  EXPECT_EQ(stored("halvix:disappearing:v1:u1"), R"({"a":"off"})");
  EXPECT_EQ(stored("halvix:disappearingDefault:v1:u1"), "24h");
  DisappearingMessages::instance().setDefaultTimer(DisappearingTimer::off);
  // Now the choice equals the default, so the entry is dropped and the chat follows the default
  // again.
  DisappearingMessages::instance().setTimer("a", DisappearingTimer::off);
  EXPECT_FALSE(DisappearingMessages::instance().hasExplicitTimer("a"));
  DisappearingMessages::instance().setDefaultTimer(DisappearingTimer::oneWeek);
  EXPECT_EQ(DisappearingMessages::instance().timerFor("b"), DisappearingTimer::oneWeek) << "follows a later default";

  Preferences::instance().setString("halvix:disappearing:v1:u2", R"({"x":"2h","y":"90d"})");
  signIn("u2");
  // An unknown duration such as "2h" still counts as a choice made for the chat, but reads as off,
  // so the default of another account or a later one doesn't take its place.
  EXPECT_TRUE(DisappearingMessages::instance().hasExplicitTimer("x"));
  EXPECT_EQ(DisappearingMessages::instance().timerFor("x"), DisappearingTimer::off);
  EXPECT_EQ(DisappearingMessages::instance().timerFor("y"), DisappearingTimer::ninetyDays);

  const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
  const qint64 ms = now.toMSecsSinceEpoch();
  struct Case {
    QVariantMap row;
    DisappearingTimer timer;
    bool expired;
  };
  // A row's own expiresAt decides whatever the timer says, and is due at that very millisecond; it
  // may also be a number in text form. Without it the age counts and must exceed the timer:
  // 3600000 ms is still kept for one hour, 3600001 is not. With the timer off, age alone expires
  // nothing. 10:59:59 is an hour and a second before noon.
  const Case cases[] = {
      {{{"expiresAt", ms}}, DisappearingTimer::off, true},
      {{{"expiresAt", ms + 1}}, DisappearingTimer::oneHour, false},
      {{{"expiresAt", QString::number(ms - 1)}}, DisappearingTimer::off, true},
      {{{"timestamp", ms - 3600000}}, DisappearingTimer::oneHour, false},
      {{{"timestamp", ms - 3600001}}, DisappearingTimer::oneHour, true},
      {{{"timestamp", ms - 3600001}}, DisappearingTimer::off, false},
      {{{"timestamp", "2026-03-01T10:59:59Z"}}, DisappearingTimer::oneHour, true},
  };
  for (const auto& c : cases) EXPECT_EQ(disappearingIsExpired(c.row, now, c.timer), c.expired);
}

TEST_F(ChatStoresTest, ArchiveAndFolders) {
  signIn("u1");
  EXPECT_EQ(ChatOrganiser::instance().tabs().size(), 3);
  EXPECT_EQ(ChatOrganiser::instance().tabs().first().id, "all");
  ChatOrganiser::instance().archive("a");
  const int revision = ChatOrganiser::instance().revision().value();
  ChatOrganiser::instance().archive("a");
  // The revision tells listeners of a change, so it must stand still when nothing changed.
  EXPECT_EQ(ChatOrganiser::instance().revision().value(), revision) << "archiving twice writes nothing";
  EXPECT_EQ(ChatOrganiser::instance().archivedUnread({{"a", 4}, {"b", 9}}), 4);
  const ChatFolder work = ChatOrganiser::instance().createFolder(" Work ", "💼", {ChatFolderRule::direct, ChatFolderRule::muted}, {"a"});
  EXPECT_EQ(work.name, "Work");
  EXPECT_TRUE(work.id.startsWith("f"));
  struct Case {
    ChatFolderSubject subject;
    bool in;
  };
  // One matching rule is enough: "d" is in as a direct chat, "g" as a muted one, and "g2" meets
  // neither. Being archived outweighs both the rules and the include list.
  const Case cases[] = {
      {{"a", false, 0, false, true}, false},  // archived, though included
      {{"d", false, 0, false, false}, true},
      {{"g", true, 0, true, false}, true},
      {{"g2", true, 3, false, false}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(chatFolderContains(work, c.subject), c.in) << c.subject.id.toStdString();
  ChatFolder both = work;
  both.includeChatIds = {"x"};
  both.excludeChatIds = {"x"};
  // Listed both ways, the chat is out: exclusion beats inclusion, and also the direct rule it
  // would meet.
  EXPECT_FALSE(chatFolderContains(both, {"x", false, 0, false, false}));
  EXPECT_TRUE(ChatFolder{}.isEmptyDefinition());

  ChatOrganiser::instance().createFolder("Two", "", {}, {});
  ChatOrganiser::instance().createFolder("Three", "", {}, {});
  // A target past the end is taken as the end: Work, Two, Three becomes Two, Three, Work.
  ChatOrganiser::instance().reorderFolders(0, 10);
  EXPECT_EQ(ChatOrganiser::instance().customFolders().last().name, "Work");
  // With three folders the last index is 2, so a move from 3 changes nothing.
  ChatOrganiser::instance().reorderFolders(3, 0);
  EXPECT_EQ(ChatOrganiser::instance().customFolders().last().name, "Work");

  Preferences::instance().setString("halvix:chatFolders:v1:u2",
                                    R"([{"id":"f1","name":"A","rules":["unread","nope"]},{"id":"f2","name":""},7])");
  signIn("u2");
  // The folder with an empty name and the bare number are skipped. The first one survives with its
  // unknown rule left out.
  ASSERT_EQ(ChatOrganiser::instance().customFolders().size(), 1);
  EXPECT_EQ(ChatOrganiser::instance().customFolders().first().rules, QList<ChatFolderRule>{ChatFolderRule::unread});
  EXPECT_FALSE(ChatOrganiser::instance().isArchived("a"));
  // Switching back brings u1's archive and folders from the preferences again, which shows that
  // u2's sign-in did not overwrite them.
  signIn("u1");
  EXPECT_TRUE(ChatOrganiser::instance().isArchived("a"));
  EXPECT_EQ(ChatOrganiser::instance().customFolders().size(), 3);
  EXPECT_EQ(ChatOrganiser::instance().customFolders().last().rules,
            (QList<ChatFolderRule>{ChatFolderRule::direct, ChatFolderRule::muted}))
      << "a folder comes back with its own rules";
  const QList<int> items{1, 2, 3};
  const auto kept = applyChatFolder<int>(ChatOrganiser::builtInFolders()[1], items,
                                         [](const int& i) { return ChatFolderSubject{QString::number(i), false, i - 2}; });
  EXPECT_EQ(kept, QList<int>{3});
}
