// The shortcut records and the per-user store: the stored JSON and how it is
// read back, ids that are never handed out twice, a broken entry, changes
// that overlap, and one entry per user.

#include "shortcuts_world.h"

#include "core/shared/services/app_data_cache.h"
#include "l10n/app_localizations.h"

#include <QJsonDocument>

namespace {

// Checks the records first and the store after that. The plain tests need no user: they write and
// read JSON, copy an action and build summaries directly. The fixture tests work on the entry of a
// signed-in user, either by putting raw text in its place or through upsert, remove and reorder.
// They then call load(true), which reads the entry again instead of answering from memory, so a
// check after it covers what was really written.
QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }

// Signs in after the base set-up, because the store ignores changes while nobody is signed in.
class ShortcutStoreTest : public ShortcutsWorld {
protected:
  void SetUp() override {
    ShortcutsWorld::SetUp();
    signIn("u1");
  }
};

TEST(ShortcutJson, KeysComeInTheirOrderAndUnsetOnesAreLeftOut) {
  ShortcutAction socket;
  socket.type = ShortcutActionType::toggleSocket;
  socket.deviceId = "d1";
  socket.socketName = "Lamp";
  socket.desired = true;
  // The type is left unset on purpose: the default, openScreen, is still written out.
  ShortcutAction route;
  route.route = "/dashboard";
  ShortcutAction message;
  message.type = ShortcutActionType::sendMessage;
  message.recipientUserId = "u9";
  message.text = "Home soon";
  UserShortcut s;
  s.id = "sc_1";
  s.name = "Evening";
  s.actions = {socket, route, message};
  // The bytes are compared, so a changed key order fails too. Unset optional fields such as
  // deviceName are missing, while type and desired are written even when they hold their defaults.
  EXPECT_EQ(OrderedJsonIo::toBytes(s.toJson()),
            R"({"id":"sc_1","name":"Evening","iconKey":"bolt","colorKey":"primary","accessible":false,"actions":[)"
            R"({"type":"toggleSocket","deviceId":"d1","socketName":"Lamp","desired":true},)"
            R"({"type":"openScreen","desired":false,"route":"/dashboard"},)"
            R"({"type":"sendMessage","desired":false,"recipientUserId":"u9","text":"Home soon"}]})");
  // Reading the written text back must give an equal record, so the left-out keys have to come
  // back as unset.
  EXPECT_EQ(UserShortcut::fromJson(QJsonDocument::fromJson(OrderedJsonIo::toBytes(s.toJson())).object()), s);
}

struct ReadCase {
  const char* name;
  const char* json;
  ShortcutActionType type;
  bool desired;
};

// The type must match exactly, including upper and lower case; anything else becomes openScreen.
// The two fields are read independently: "dance" with desired true gives openScreen and still
// true. Only the JSON boolean true sets desired, not the text "true" and not 1.
TEST(ShortcutJson, ActionsAreReadStrictlyWhereTheyMustBe) {
  const ReadCase cases[] = {
      {"known type", R"({"type":"allOnOff","desired":true})", ShortcutActionType::allOnOff, true},
      {"unknown type", R"({"type":"dance","desired":true})", ShortcutActionType::openScreen, true},
      {"type in another case", R"({"type":"ToggleSocket"})", ShortcutActionType::openScreen, false},
      {"no type", R"({"desired":true})", ShortcutActionType::openScreen, true},
      {"null type", R"({"type":null})", ShortcutActionType::openScreen, false},
      {"desired as text", R"({"type":"toggleDevice","desired":"true"})", ShortcutActionType::toggleDevice, false},
      {"desired as number", R"({"type":"toggleDevice","desired":1})", ShortcutActionType::toggleDevice, false},
  };
  for (const ReadCase& c : cases) {
    const ShortcutAction a = ShortcutAction::fromJson(object(c.json));
    EXPECT_EQ(a.type, c.type) << c.name;
    EXPECT_EQ(a.desired, c.desired) << c.name;
  }
  // Each part is read as far as it goes: the number 7 becomes the id "7", and the text "true" does
  // not make the shortcut accessible. Of the four actions, 3 and "x" are dropped, while the empty
  // object stays as an openScreen action without a route.
  const UserShortcut s = UserShortcut::fromJson(
      object(R"({"id":7,"name":"N","accessible":"true","actions":[{"type":"askQovAi","text":"hi"},3,"x",{}]})"));
  EXPECT_EQ(s.id, "7");
  EXPECT_FALSE(s.accessible) << "only the boolean true counts";
  EXPECT_EQ(s.iconKey, "bolt");
  EXPECT_EQ(s.colorKey, "primary");
  ASSERT_EQ(s.actions.size(), 2) << "elements that are not objects are skipped";
  EXPECT_EQ(s.actions[0].text.value_or(""), "hi");
  EXPECT_EQ(s.actions[1].type, ShortcutActionType::openScreen);
  EXPECT_FALSE(s.actions[1].route.has_value());
}

TEST(ShortcutJson, CopyWithReplacesOnlyWhatIsGiven) {
  ShortcutAction a;
  a.type = ShortcutActionType::toggleSocket;
  a.socketId = "s1";
  ShortcutActionChanges changes;
  // An unset field in the changes means keep, so the socket s1 stays although the device becomes
  // d2. Whoever changes the device has to give the matching socket as well.
  changes.deviceId = "d2";
  changes.desired = true;
  const ShortcutAction b = a.copyWith(changes);
  EXPECT_EQ(b.deviceId.value_or(""), "d2");
  EXPECT_EQ(b.socketId.value_or(""), "s1") << "copyWith never clears";
  EXPECT_TRUE(b.desired);
  EXPECT_EQ(b.type, ShortcutActionType::toggleSocket);
}

struct SummaryCase {
  const char* name;
  ShortcutAction action;
  QString summary;
};

// Sets names and no ids, since the summaries are built from names alone.
ShortcutAction make(ShortcutActionType type, bool desired, std::optional<QString> device = std::nullopt,
                    std::optional<QString> socket = std::nullopt, std::optional<QString> text = std::nullopt,
                    std::optional<QString> route = std::nullopt) {
  ShortcutAction a;
  a.type = type;
  a.desired = desired;
  a.deviceName = std::move(device);
  a.socketName = std::move(socket);
  a.text = std::move(text);
  a.route = std::move(route);
  return a;
}

TEST(ShortcutJson, SummariesSayWhatTheActionDoes) {
  const QString forty(40, QChar('a'));
  // A flag is one character of two surrogate pairs: it is never cut in half.
  const QString flags = QString(39, QChar('b')) + QStringLiteral("🇩🇪🇩🇪");
  // The limit for a question is 40 characters: exactly 40 stay as they are, and 41 are cut to 40
  // with an ellipsis. An empty device name counts as none, and a prompt is trimmed before it is
  // shown.
  const SummaryCase cases[] = {
      {"socket on a device", make(ShortcutActionType::toggleSocket, true, "Strip", "Lamp"), "Turn on Lamp on Strip"},
      {"socket, no names", make(ShortcutActionType::toggleSocket, false), "Turn off a socket"},
      {"device", make(ShortcutActionType::toggleDevice, true, "Heater"), "Turn on Heater"},
      {"device, no name", make(ShortcutActionType::toggleDevice, false, ""), "Turn off a device"},
      {"everything", make(ShortcutActionType::allOnOff, false), "Turn off everything"},
      {"message", make(ShortcutActionType::sendMessage, false), "Send a message"},
      {"question of 40", make(ShortcutActionType::askQovAi, false, {}, {}, forty), "Ask Halvix AI: “" + forty + "”"},
      {"question of 41", make(ShortcutActionType::askQovAi, false, {}, {}, forty + "z"),
       "Ask Halvix AI: “" + forty + "…”"},
      {"cut between characters", make(ShortcutActionType::askQovAi, false, {}, {}, flags),
       "Ask Halvix AI: “" + QString(39, QChar('b')) + "🇩🇪…”"},
      {"on-device AI", make(ShortcutActionType::askLocalAi, false), "Open on-device AI"},
      {"on-device AI prompt", make(ShortcutActionType::askLocalAi, false, {}, {}, " hi "), "On-device AI: “hi”"},
      {"screen", make(ShortcutActionType::openScreen, false, {}, {}, {}, "/dashboard/devices"),
       "Open /dashboard/devices"},
      {"no screen", make(ShortcutActionType::openScreen, false), "Open a screen"},
  };
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  for (const SummaryCase& c : cases) EXPECT_EQ(c.action.localizedSummary(t), c.summary) << c.name;
}

TEST_F(ShortcutStoreTest, NewIdsAreNeverHandedOutTwice) {
  load();
  EXPECT_EQ(store().newId(), "sc_1");
  // This entry has no nextId, so the next number comes from the items: the highest is 3, which
  // gives sc_4.
  writeEntry(R"({"items":[{"id":"sc_2","name":"a"},{"id":"sc_3","name":"b"}]})");
  load(true);
  EXPECT_EQ(store().newId(), "sc_4");

  runTask(store().upsert(shortcut("sc_1", "c")));
  // The highest id left is now sc_2, so counting from the items alone would give sc_3 a second
  // time. The kept mark prevents that.
  runTask(store().remove("sc_3"));
  EXPECT_EQ(ids(), (QStringList{"sc_2", "sc_1"}));
  // Asking for an id does not use it up: sc_4 was given above too, and it comes again because
  // nothing was stored under it.
  EXPECT_EQ(store().newId(), "sc_4") << "the highest deleted id stays used";
  load(true);
  EXPECT_EQ(store().newId(), "sc_4") << "the mark is kept in the entry";
  EXPECT_TRUE(entryText().endsWith(R"(],"nextId":4})")) << entryText().toStdString();
}

TEST_F(ShortcutStoreTest, UpsertKeepsThePlaceAndAppendsNewOnes) {
  for (const char* id : {"sc_1", "sc_2", "sc_3"}) runTask(store().upsert(shortcut(id, id)));
  // A known id is replaced where it stands, so a rename does not move the card; an unknown id goes
  // to the end.
  runTask(store().upsert(shortcut("sc_2", "renamed")));
  runTask(store().upsert(shortcut("sc_4", "new")));
  EXPECT_EQ(ids(), (QStringList{"sc_1", "sc_2", "sc_3", "sc_4"}));
  EXPECT_EQ(load(true)[1].name, "renamed");
}

TEST_F(ShortcutStoreTest, AnUnreadableEntryReadsAsEmptyIsReportedAndIsOverwritten) {
  writeEntry("{not json");
  QList<UserShortcut> list;
  // Text that is not JSON must not throw: the load gives an empty list and files one crash report.
  ASSERT_NO_THROW(list = load(true));
  EXPECT_TRUE(list.isEmpty());
  EXPECT_EQ(crashes->at("shortcuts.load").size(), 1);

  runTask(store().upsert(shortcut(store().newId(), "Fresh")));
  const QList<UserShortcut> again = load(true);
  ASSERT_EQ(again.size(), 1);
  EXPECT_EQ(again[0].name, "Fresh");
  // Still one report, since the entry written by the upsert can be read again.
  EXPECT_EQ(crashes->at("shortcuts.load").size(), 1);
  // The text that could not be read was kept aside before the change, and a
  // later unreadable text does not replace it.
  const auto unread = [] {
    // The copy is looked up in the preferences directly, under the full key, because load() does
    // not return it. With no copy there the result is an empty string.
    const QString key = runTask(AppDataCache::instance().fullKey(ShortcutStore::unreadKey("u1"))).value_or(QString());
    return Preferences::instance().getString(key).value_or(QString());
  };
  EXPECT_EQ(unread(), "{not json");
  writeEntry("{still not json");
  load(true);
  EXPECT_EQ(unread(), "{not json");
}

TEST_F(ShortcutStoreTest, AShortcutThatCannotBeReadIsDroppedAlone) {
  // Of five items two remain: the 5 is not an object, one has no id, and the second sc_1 loses to
  // the first. A wrong actions value costs only the actions, so sc_2 stays with an empty list.
  writeEntry(R"({"items":[{"id":"sc_1","name":"a"},5,{"name":"no id"},{"id":"sc_1","name":"twice"},)"
             R"({"id":"sc_2","name":"b","actions":"none"}]})");
  const QList<UserShortcut> list = load(true);
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].name, "a");
  EXPECT_EQ(list[1].id, "sc_2");
  EXPECT_TRUE(list[1].actions.isEmpty());
  writeEntry(R"({"items":{"id":"sc_1"}})");
  EXPECT_TRUE(load(true).isEmpty()) << "items that are not a list";
}

// The page hands a reorder to the store without waiting; a delete started
// next to it (before or after) must not be undone by it, nor undo it.
TEST_F(ShortcutStoreTest, AReorderRacingADeleteKeepsBoth) {
  for (bool reorderFirst : {true, false}) {
    SCOPED_TRACE(reorderFirst ? "reorder first" : "delete first");
    runTask(store().reorder({}));
    // The first round leaves sc_3 and sc_1 behind. Since upsert keeps the place of known ids, they
    // must be removed before the three are added again, or the second round would start in another
    // order.
    for (const char* id : {"sc_1", "sc_2", "sc_3"}) runTask(store().remove(id));
    for (const char* id : {"sc_1", "sc_2", "sc_3"}) runTask(store().upsert(shortcut(id, id)));
    // This is a copy taken before the delete, so the list given to reorder still contains sc_2.
    // Stored as it is after the delete, it would bring that shortcut back.
    QList<UserShortcut> order = store().shortcuts();
    order.move(0, 2);  // 2, 3, 1
    // Neither call is waited for before the other starts, so the two changes overlap.
    Started<bool> first = startVoid(reorderFirst ? store().reorder(order) : store().remove("sc_2"));
    Started<bool> second = startVoid(reorderFirst ? store().remove("sc_2") : store().reorder(order));
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.done() && second.done(); }, 5000));
    // The new order 2, 3, 1 without 2 gives 3, 1, whichever call came first.
    EXPECT_EQ(ids(), (QStringList{"sc_3", "sc_1"}));
    load(true);
    EXPECT_EQ(ids(), (QStringList{"sc_3", "sc_1"})) << "as stored";
  }
}

TEST_F(ShortcutStoreTest, EachUserHasTheirOwnEntryAcrossAnAccountChange) {
  runTask(store().upsert(shortcut("sc_1", "Mine")));
  signIn("u2", "access-2");
  EXPECT_TRUE(load().isEmpty());
  // Both users store the same id, so only the separate entries keep the two shortcuts apart.
  runTask(store().upsert(shortcut("sc_1", "Theirs")));
  signIn("u1");
  const QList<UserShortcut> mine = load();
  ASSERT_EQ(mine.size(), 1);
  EXPECT_EQ(mine[0].name, "Mine");
  signIn("u2", "access-2");
  ASSERT_EQ(load().size(), 1);
  EXPECT_EQ(store().shortcuts()[0].name, "Theirs");
  signIn("u1");

  // Clearing the stored sign-in leaves no user, and the load gives an empty list instead of the
  // last user's shortcuts.
  runTask(AuthStorage::clear());
  EXPECT_TRUE(load().isEmpty());
  runTask(store().upsert(shortcut("sc_9", "nobody")));
  EXPECT_TRUE(store().shortcuts().isEmpty()) << "signed out, changes do nothing";
  signIn("u1");
  // One shortcut and not two: sc_9 from the signed-out time was not written into this user's
  // entry.
  EXPECT_EQ(load().size(), 1) << "the next load reads the user's entry";
}

}  // namespace
