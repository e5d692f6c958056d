// The deep-sleep and automatic-update cards of the device page: which
// devices get the deep-sleep card, what a load puts into the edited and
// stored values, how chips and number fields edit them, and what Save sends.

#include "card_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "features/devices/presentation/controller/device_settings_card_controllers.h"
#include "features/devices/presentation/widgets/device_settings_cards.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonDocument>

#include <ctime>
#include <optional>
#include <vector>

namespace {

// Sets TZ for the scope of a test and puts it back.
class ScopedTimeZone {
public:
  // The old value is read in the initialiser, before qputenv overwrites it. tzset() makes the C
  // library take up the new zone.
  explicit ScopedTimeZone(const char* zone) : m_before(qEnvironmentVariableIsSet("TZ") ? std::optional(qgetenv("TZ")) : std::nullopt) {
    qputenv("TZ", zone);
    tzset();
  }
  ~ScopedTimeZone() {
    if (m_before) qputenv("TZ", *m_before);
    else qunsetenv("TZ");
    tzset();
  }

private:
  // Empty means TZ was not set at all, which differs from set to an empty text; the destructor
  // then removes the variable instead of setting it.
  std::optional<QByteArray> m_before;
};

}  // namespace

// The tests drive the controllers directly, and in one case through the real widgets, with a
// record standing for what the page loaded. Saves go to the fake backend, whose log shows path,
// query and body, while messages and reloads land in the page log.
class DeviceSettingsCardsTest : public CardWorld {
protected:
  // Adds the device id that context() copies into the card context; an id already in `extra` is
  // replaced.
  static QJsonObject rec(QJsonObject extra = {}) {
    extra.insert("deviceId", "dev-1");
    return extra;
  }
};

TEST_F(DeviceSettingsCardsTest, TheRecordsFlagWinsOverTheKindAndTheKindOverTheRouteType) {
  struct Case {
    const char* what;
    const char* kind;
    QJsonObject record;
    const char* routeType;
    bool battery;
  };
  // The flag is read under both spellings, but only as a real boolean: the text "true" is ignored
  // and the kind decides, giving false for Extension. The route type " Motion " is matched without
  // regard to spaces and case.
  const std::vector<Case> cases = {
      {"a record saying no, of a battery kind", "Temperature", rec({{"batteryCapable", false}}), "temperature", false},
      {"a record saying yes, of a mains kind", "Extension", rec({{"BatteryCapable", true}}), "", true},
      {"a battery kind without a flag", "Curtain", rec(), "curtain", true},
      {"a flag as text counts as none", "Extension", rec({{"batteryCapable", "true"}}), "", false},
      {"a battery route type on the fallback kind", "Extension", rec(), " Motion ", true},
      {"a mains device", "Extension", rec(), "plug", false},
      {"a hub", "Hub", rec(), "hub", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DeepSleepCardController::isBatteryCapable(context(c.kind, c.record, c.routeType)), c.battery) << c.what;
}

// Covers defaults, limits and chip choice together. The values are enabled, interval and offline
// threshold, so an empty record gives off, 30 and 5. The interval is held to 5..1440 and the
// threshold to 1..120: 2 and 0 become 5 and 1, while 4000 and 500 become 1440 and 120. The
// fraction in 7.9 is dropped. 5 and 30 have chips of their own; 45 and 1440 select the custom one.
TEST_F(DeviceSettingsCardsTest, ALoadClampsTheMinutesAndSelectsTheirChip) {
  struct Case {
    QJsonObject record;
    DeepSleepValues values;
    bool custom;
  };
  const std::vector<Case> cases = {
      {rec(), {false, 30, 5}, false},
      {rec({{"deepSleepEnabled", true}, {"sleepIntervalMinutes", 2}, {"offlineThresholdMinutes", 0}}), {true, 5, 1}, false},
      {rec({{"DeepSleepEnabled", "true"}, {"SleepIntervalMinutes", 4000}, {"OfflineThresholdMinutes", 500}}),
       {false, 1440, 120},
       true},
      {rec({{"sleepIntervalMinutes", "30"}, {"offlineThresholdMinutes", 7.9}}), {false, 30, 7}, false},
      {rec({{"sleepIntervalMinutes", 45}}), {false, 45, 5}, true},
  };
  for (const Case& c : cases) {
    // The constructor alone fills the card from the record; no request is made and no load() is
    // called.
    DeepSleepCardController card(context("Temperature", c.record));
    const QString json = QString::fromUtf8(QJsonDocument(c.record).toJson(QJsonDocument::Compact));
    EXPECT_EQ(card.edited(), c.values) << json.toStdString();
    EXPECT_EQ(card.stored(), c.values) << json.toStdString();
    EXPECT_EQ(card.customInterval(), c.custom) << json.toStdString();
    EXPECT_EQ(card.intervalText(), QString::number(c.values.intervalMinutes));
    // Edited and stored values both hold the clamped number, so clamping a record does not count
    // as a change to save.
    EXPECT_FALSE(card.canSave());
  }
}

TEST_F(DeviceSettingsCardsTest, ChipsAndTheCustomFieldEditTheIntervalAndSaveSendsTheClampedValue) {
  backend.on("PUT", "/Device/temperature/updateDeepSleep", envelope(QJsonObject{}));
  DeepSleepCardController card(context("Temperature", rec({{"deepSleepEnabled", true}, {"sleepIntervalMinutes", 45}}),
                                       "temperature"));
  EXPECT_EQ(card.intervalText(), "45");
  card.choosePreset(30);
  EXPECT_FALSE(card.customInterval());
  EXPECT_EQ(card.intervalText(), "30");
  // Choosing custom only switches the chip; the interval stays at the 30 the preset had set.
  card.chooseCustom();
  EXPECT_TRUE(card.customInterval());
  EXPECT_EQ(card.edited().intervalMinutes, 30);
  // The value is clamped to 1440 at once while the text stays as typed, so the field is not
  // rewritten under the user's hands.
  card.setIntervalText("2000");
  EXPECT_EQ(card.edited().intervalMinutes, 1440);
  EXPECT_EQ(card.intervalText(), "2000");
  // Text that is no number leaves the last good value, here 1440, in place.
  card.setIntervalText("soon");
  EXPECT_EQ(card.edited().intervalMinutes, 1440);
  // Surrounding spaces are ignored, so " 9 " is sent as 9 below.
  card.setThresholdText(" 9 ");
  EXPECT_TRUE(card.canSave());

  ASSERT_TRUE(runTask(card.save(), Millis(10000)));
  const auto sent = backend.requestsTo("/Device/temperature/updateDeepSleep");
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].method, "PUT");
  EXPECT_EQ(sent[0].query.queryItemValue("userId"), "u1");
  EXPECT_EQ(sent[0].query.queryItemValue("deviceId"), "dev-1");
  // The body is compared as exact text, so the order of the keys counts as well as their names and
  // values.
  EXPECT_EQ(sent[0].body, R"({"DeepSleepEnabled":true,"SleepIntervalMinutes":1440,"OfflineThresholdMinutes":9})");
  EXPECT_EQ(page->messages, QStringList{"Deep sleep settings saved"});
  // A successful save makes the edited values the stored ones, which disables Save again. The text
  // field is left alone and still reads "soon" although 1440 was saved.
  EXPECT_FALSE(card.canSave());
  EXPECT_EQ(card.stored().intervalMinutes, 1440);
  EXPECT_EQ(card.intervalText(), QString("soon"));
}

TEST_F(DeviceSettingsCardsTest, ARouteTypeThatIsNoResourceNameNeverReachesThePath) {
  // The wildcard accepts other resource names under /Device/ too, so a bad route type would show
  // up in the recorded path rather than as an unanswered request.
  backend.on("PUT", "/Device/*", envelope(QJsonObject{}));
  for (const char* routeType : {"../Users", "Temp?x=1", "a/b", "Temp#x", "7up"}) {
    backend.clearLog();
    // Each of these route types has a character that could change the URL's path, query or
    // fragment, or starts with a digit. The card then falls back to the kind word, giving
    // /Device/Temperature/.
    DeepSleepCardController card(context("Temperature", rec(), routeType));
    card.setEnabled(true);
    ASSERT_TRUE(runTask(card.save(), Millis(10000)));
    ASSERT_EQ(backend.requests().size(), 1) << routeType;
    EXPECT_EQ(backend.requests()[0].path, "/Device/Temperature/updateDeepSleep") << routeType;
  }
}

TEST_F(DeviceSettingsCardsTest, AFailedSaveKeepsTheEditsForAnotherTry) {
  backend.on("PUT", "/Device/Blind/updateDeepSleep", FakeReply::json(QJsonObject{{"success", false}}, 500));
  DeepSleepCardController card(context("Blind", rec()));
  card.setEnabled(true);
  // A true result says that the save task ended, not that it succeeded: the server answers 500
  // here.
  ASSERT_TRUE(runTask(card.save(), Millis(10000)));
  // QList::value() gives an empty string for index -1, so a missing message fails the comparison
  // instead of reading outside the list.
  EXPECT_EQ(page->messages.value(page->messages.size() - 1), "Could not save deep sleep settings");
  EXPECT_TRUE(card.canSave());
  // The stored values change only on success; they still differ from the edit, which is what keeps
  // Save enabled.
  EXPECT_FALSE(card.stored().enabled);
}

// Save depends on comparing edited with stored values, not on a flag saying something was touched.
// Both cards are found by object name, so renaming a widget breaks the lookup.
TEST_F(DeviceSettingsCardsTest, SwitchingOnAndOffAgainLeavesSaveDisabled) {
  DeepSleepCardController deepSleep(context("Temperature", rec()));
  DeepSleepCard deepCard(&deepSleep);
  AutoUpdateCardController autoUpdate(context("Temperature", rec({{"autoUpdateEnabled", false}})));
  AutoUpdateCard autoCard(&autoUpdate);
  struct Card {
    QWidget* card;
    const char* toggle;
    const char* save;
  };
  for (const Card& c : {Card{&deepCard, "deep-sleep-toggle-switch", "deep-sleep-save"},
                        Card{&autoCard, "auto-update-toggle-switch", "auto-update-save"}}) {
    auto* toggle = c.card->findChild<HalvixSwitch*>(c.toggle);
    auto* save = c.card->findChild<HalvixButton*>(c.save);
    ASSERT_TRUE(toggle && save) << c.toggle;
    EXPECT_TRUE(save->isDisabled());
    toggle->tap();
    EXPECT_FALSE(save->isDisabled()) << c.toggle;
    toggle->tap();
    EXPECT_TRUE(save->isDisabled()) << c.toggle;
  }
}

TEST_F(DeviceSettingsCardsTest, AutomaticUpdatesGoToTheKindsPathWithTheComputersOffset) {
  // Tehran is 3 hours 30 minutes ahead of UTC, so the offset sent is 3 * 60 + 30 = 210; the half
  // hour shows that minutes are sent, not whole hours. The zone must stay set until the save has
  // built its body.
  ScopedTimeZone tehran("Asia/Tehran");
  backend.on("PUT", "/Cameras/updateAutoUpdate", envelope(QJsonObject{}));
  backend.on("PUT", "/Temperature/updateAutoUpdate", envelope(QJsonObject{}));
  struct Case {
    const char* kind;
    const char* routeType;
    const char* path;
  };
  // Unlike the deep-sleep card, this one builds its path from the kind word: "Cameras" is used
  // although the route type says "Camera".
  for (const Case& c : {Case{"Cameras", "Camera", "/Cameras/updateAutoUpdate"},
                        Case{"Temperature", "temperature", "/Temperature/updateAutoUpdate"}}) {
    // The page log is shared by both rounds, so the counts are reset to keep the exact checks
    // below valid.
    page->reloads = 0;
    page->messages.clear();
    AutoUpdateCardController card(context(c.kind, rec({{"autoUpdateEnabled", true}, {"autoUpdateHour", 4}}), c.routeType));
    EXPECT_EQ(card.hour(), 4);
    card.setHour(23);
    ASSERT_TRUE(card.canSave());
    ASSERT_TRUE(runTask(card.save(), Millis(10000)));
    const auto sent = backend.requestsTo(c.path);
    ASSERT_EQ(sent.size(), 1) << c.kind;
    EXPECT_EQ(sent[0].query.queryItemValue("deviceId"), "dev-1");
    EXPECT_EQ(sent[0].body, R"({"AutoUpdateEnabled":true,"AutoUpdateHour":23,"TimeZoneOffsetMinutes":210})");
    EXPECT_EQ(page->messages, QStringList{"Auto-update settings saved"});
    // A successful save reloads the page once; the failing save in the next test does not reload
    // it.
    EXPECT_EQ(page->reloads, 1);
    EXPECT_FALSE(card.saving());
  }
}

TEST_F(DeviceSettingsCardsTest, AHubHasNoAutomaticUpdatesAndAFailureKeepsTheEdit) {
  AutoUpdateCardController hub(context("Hub", rec()));
  hub.setEnabled(false);
  // Saving on a hub still completes, but sends nothing.
  ASSERT_TRUE(runTask(hub.save(), Millis(10000)));
  EXPECT_TRUE(backend.requests().isEmpty());

  backend.on("PUT", "/Extension/updateAutoUpdate", FakeReply::json(QJsonObject{{"success", false}}, 500));
  AutoUpdateCardController strip(context("Extension", rec()));
  // A record without the flag counts as enabled, so switching off is a real change and remains
  // savable after the failure.
  strip.setEnabled(false);
  ASSERT_TRUE(runTask(strip.save(), Millis(10000)));
  EXPECT_EQ(page->messages.value(page->messages.size() - 1), "Could not save auto-update settings");
  EXPECT_EQ(page->reloads, 0);
  EXPECT_TRUE(strip.canSave());
}

TEST(AutoUpdateWindow, HoursAreLabelledWithTheNextHour) {
  EXPECT_EQ(AutoUpdateCardController::windowLabel(2), "02:00 – 03:00");
  // The end hour wraps at midnight: 23 + 1 becomes 00, not 24.
  EXPECT_EQ(AutoUpdateCardController::windowLabel(23), "23:00 – 00:00");
  EXPECT_EQ(AutoUpdateCardController::windowLabel(0), "00:00 – 01:00");
}
